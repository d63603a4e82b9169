// Opening the staff establishment of the first company at scale 100 (20,000 rows) in the
// report selection form, as the selection button runs it: with the form's grid shown on
// the rows, against the very same query into the same client dataset with the grid taken
// off it, rounds taken in turn. Every round after the first re-opens the query, which
// is what a user who narrows a selection does. Prints both times and the ratio.

#include "BenchSupport.h"
#include "reports/StartedForm.h"

#include "controls/StripedGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/format/DateTime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kRounds = bench_support::rounds(7);

// The selection run as the user runs it, up to the grid painted on its first rows.
double timedSelection(const StartedForm& started)
{
    QElapsedTimer clock;
    clock.start();
    started.select();
    QApplication::processEvents();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // An error box goes to a log instead of waiting for a person.
    const QTemporaryDir folder;
    qputenv("VARSEL_DIALOG_LOG", QDir(folder.path()).filePath(QStringLiteral("dialogs.log")).toLocal8Bit());
    const std::unique_ptr<test_support::DemoServer> demo = bench_support::demoServer(argc, argv);
    demo->launchAs(QStringLiteral("MGOMEZ"), demo->credential(QStringLiteral("MGOMEZ")));
    const StartedForm started(platform::today());
    TVarselDBgrid& grid = *started.form().VarselDBgrid1;
    platform::DataSource* shown = grid.DataSource();

    std::vector<double> withGrid;
    std::vector<double> withoutGrid;
    std::vector<double> ratios;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double form = timedSelection(started);
        rows = started.gridRows()->recordCount();
        if (grid.model()->rowCount() != rows) {
            std::fprintf(stderr, "the grid shows %d rows of %d\n", grid.model()->rowCount(), rows);
            return 1;
        }
        grid.SetDataSource(nullptr);
        const double bare = timedSelection(started);
        const int bareRows = shown->dataSet()->recordCount();
        grid.SetDataSource(shown);
        if (bareRows != rows || !started.errors().isEmpty()) {
            std::fprintf(stderr, "rows: %d with the grid, %d without; errors: %s\n", rows, bareRows,
                         qPrintable(started.errors().join(u'\n')));
            return 1;
        }
        withGrid.push_back(form);
        withoutGrid.push_back(bare);
        ratios.push_back(form / bare);
    }

    std::sort(ratios.begin(), ratios.end());
    std::printf("staff selection in the report form: %d rows (best of %d)\n", rows, kRounds);
    std::printf("  into the client dataset, grid shown:    %.3f s\n", bench_support::best(withGrid));
    std::printf("  into the client dataset, no grid:       %.3f s\n", bench_support::best(withoutGrid));
    std::printf("  ratio grid / no grid (median of rounds): %.2f (goal <= 1.2)\n", ratios[ratios.size() / 2]);
    return 0;
}
