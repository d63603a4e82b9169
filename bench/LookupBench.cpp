// The calculated fields of the staff establishment: selecting the whole establishment of
// the largest company at scale 100 through the report data module and walking every row,
// for report kind 0 (temporary replacement) and kind 1 (replacement within the period),
// against the same selection and walk with the look-up step removed, in the same run.
// Prints both times, the ratio and the server round trips of one selection.

#include "BenchSupport.h"
#include "reports/CountingServer.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/format/DateTime.h"
#include "reports/ReportDataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kRounds = bench_support::rounds(5);

class BenchSelection : public ReportSelection {
public:
    int reportKindIndex() const override { return kind; }
    double periodStart() const override { return platform::encodeDate(2024, 3, 1); }
    double periodEnd() const override { return platform::encodeDate(2024, 3, 31); }
    QString periodText() const override { return QStringLiteral("Desde 01/03/2024 hasta 31/03/2024"); }
    QString CodUsua() const override { return QStringLiteral("DEMO"); }
    int kind = 0;
};

struct Walk {
    double seconds = 0;
    int rows = 0;
    int filledRows = 0; // rows whose look-up found somebody
};

// Opens the establishment as the selection does and reads the calculated fields of every
// row, as the exporter does: with the controls disabled.
Walk selectAndWalk(TDtmPsLista& module, int company, int kind)
{
    SClientDataSet& staff = *module.QryLisPlanta;
    const platform::Field& filled =
        staff.fieldByName(kind == 0 ? QStringLiteral("DtfApeRTem") : QStringLiteral("DtfApeEmRe"));
    Walk walk;
    QElapsedTimer clock;
    clock.start();
    staff.close();
    staff.paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(static_cast<qint16>(company));
    staff.open();
    staff.disableControls();
    for (staff.first(); !staff.eof(); staff.next()) {
        ++walk.rows;
        if (!filled.isNull())
            ++walk.filledRows;
    }
    staff.enableControls();
    walk.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return walk;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<test_support::DemoServer> demoDatabase = bench_support::demoServer(argc, argv);
    test_support::DemoServer& server = *demoDatabase;
    const auto [company, positions] = bench_support::largestCompany(server.databasePath());

    const auto connection = server.connect();
    const auto counting = std::make_shared<test_support::CountingServer>(connection->appServer());
    TDtmPsLista module;
    module.setRemoteServer(counting);
    BenchSelection selection;
    module.setReportSelection(&selection);
    const platform::ClientDataSet::Event lookups = module.QryLisPlanta->onCalcFields;

    int status = 0;
    for (const int kind : {0, 1}) {
        selection.kind = kind;
        std::vector<double> withLookups;
        std::vector<double> withoutLookups;
        Walk with;
        Walk without;
        int requests = 0;
        // Alternating rounds, so that both sides see the same state of caches and clock.
        for (int round = 0; round < kRounds; ++round) {
            module.QryLisPlanta->onCalcFields = lookups;
            counting->reset();
            with = selectAndWalk(module, company, kind);
            requests = counting->requests();
            withLookups.push_back(with.seconds);
            module.QryLisPlanta->onCalcFields = nullptr;
            without = selectAndWalk(module, company, kind);
            withoutLookups.push_back(without.seconds);
        }
        module.QryLisPlanta->onCalcFields = lookups;
        if (with.rows != without.rows || with.rows != positions || with.filledRows == 0 || without.filledRows != 0) {
            std::fprintf(stderr, "report kind %d: rows %d and %d, occupied positions %lld, rows with a replacement %d and %d\n",
                         kind, with.rows, without.rows, static_cast<long long>(positions), with.filledRows,
                         without.filledRows);
            status = 1;
            continue;
        }
        const double withSeconds = bench_support::best(withLookups);
        const double withoutSeconds = bench_support::best(withoutLookups);
        std::printf("staff establishment of company %d, report kind %d: %d rows, %d with a replacement (best of %d)\n",
                    company, kind, with.rows, with.filledRows, kRounds);
        std::printf("  selection and walk with the look-ups:    %.3f s (%d requests to the server)\n", withSeconds, requests);
        std::printf("  selection and walk without the look-ups: %.3f s\n", withoutSeconds);
        std::printf("  ratio with / without:                    %.2f (goal <= 1.20)\n", withSeconds / withoutSeconds);
    }
    module.setReportSelection(nullptr);
    return status;
}
