// Opening the staff establishment of the largest company at scale 100: rows fetched from
// the in-process server into a client dataset, against the sqlite3 shell running the same
// translated statement on the same file to /dev/null. Prints both rates and the ratio.

#include "BenchSupport.h"
#include "support/server/DemoServer.h"
#include "support/server/ModuleStatements.h"

#include "data/SDCOMConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "sqlite/SqliteDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

namespace {

const int kRounds = bench_support::rounds(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<test_support::DemoServer> demoDatabase = bench_support::demoServer(argc, argv);
    test_support::DemoServer& server = *demoDatabase;
    QElapsedTimer clock;
    const auto [company, positions] = bench_support::largestCompany(server.databasePath());
    const QString& sql = module_statements::QryLisPlanta;

    // In-process: the module's path, from the connection to the rows in the dataset.
    const auto connection = server.connect();
    std::vector<double> inProcess;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        platform::ClientDataSet staff;
        staff.setObjectName(QStringLiteral("QryLisPlanta"));
        staff.setRemoteServer(connection->appServer());
        staff.setProviderName(QStringLiteral("DtsPLisPlanta"));
        staff.setCommandText(sql);
        staff.paramByName(QStringLiteral("PSMCOD_EMPR")).setType(platform::ParamType::SmallInt);
        staff.paramByName(QStringLiteral("PSMCOD_EMPR")).setValue(platform::Variant(static_cast<qint16>(company)));
        clock.restart();
        staff.open();
        inProcess.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        rows = staff.recordCount();
    }

    // The peer: the same translated statement in the sqlite3 shell, process start included.
    server::SqliteDatabase database(server.databasePath());
    QTemporaryFile script;
    script.open();
    script.write(QStringLiteral(".parameter set :PSMCOD_EMPR %1\n").arg(company).toUtf8());
    script.write(database.translate(sql, {}).sql.toUtf8());
    script.write(";\n");
    script.close();
    std::vector<double> shell;
    int shellRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess sqlite;
        sqlite.setStandardInputFile(script.fileName());
        sqlite.setStandardOutputFile(round == 0 ? QString() : QStringLiteral("/dev/null"));
        clock.restart();
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), server.databasePath()});
        sqlite.waitForFinished(-1);
        shell.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (sqlite.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
            return 1;
        }
        if (round == 0) // the first round counts the rows, so that both sides are seen to agree
            shellRows = static_cast<int>(sqlite.readAllStandardOutput().count('\n'));
    }
    if (rows != shellRows || rows != positions) {
        std::fprintf(stderr, "row counts differ: dataset %d, shell %d, occupied positions %lld\n", rows, shellRows,
                     static_cast<long long>(positions));
        return 1;
    }

    const double moduleRate = rows / bench_support::best(inProcess);
    const double shellRate = rows / bench_support::best(shell);
    std::printf("staff establishment of company %d: %d rows (best of %d)\n", company, rows, kRounds);
    std::printf("  in-process into the client dataset: %10.0f rows/s (%.3f s)\n", moduleRate, bench_support::best(inProcess));
    std::printf("  sqlite3 shell to /dev/null:         %10.0f rows/s (%.3f s)\n", shellRate, bench_support::best(shell));
    std::printf("  ratio in-process / shell:           %10.2f (goal >= 0.85)\n", moduleRate / shellRate);
    return 0;
}
