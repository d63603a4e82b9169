// Accept on the staff report ("Planta de Personal ") in the report selection form, the
// real preview opened offscreen: the time from Accept to the first page painted in the
// preview, and to the last page laid out. Two ways in the same run, rounds taken in turn:
// as the form does it now (the first page, then the rest while the window is open), and
// with every page laid out before the window is shown (the form's way until now). At 200
// rows (demo scale 1) and 10,000 rows (scale 50), unless scales are given.

#include "BenchSupport.h"
#include "QuickMode.h"
#include "reports/StartedForm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/format/DateTime.h"
#include "platform/preview/ReportPreview.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using platform::report::ReportEngine;
using platform::report::ReportPreview;

constexpr int kRounds = 3;

enum class Way { WhileOpen, AllBeforeShown };

struct Timings {
    double firstPainted = 0;
    double lastLaidOut = 0;
    int pages = 0;
};

// Notes when the preview's page is first painted.
class FirstPaint : public QObject {
public:
    FirstPaint(const QElapsedTimer& clock, double& at) : clock_(clock), at_(at) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && at_ == 0 && !static_cast<QLabel*>(watched)->pixmap().isNull())
            at_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
        return false;
    }

private:
    const QElapsedTimer& clock_;
    double& at_;
};

Timings timedAccept(const StartedForm& started, ReportEngine& report, Way way)
{
    started.select();
    QApplication::processEvents();
    Timings timings;
    QElapsedTimer clock;
    const auto shown = report.onPreview;
    report.onPreview = [&](QDialog& dialog) {
        shown(dialog);
        auto& preview = static_cast<ReportPreview&>(dialog);
        if (way == Way::AllBeforeShown) {
            while (report.prepareMore(QDeadlineTimer(QDeadlineTimer::Forever)))
                ;
        }
        auto* filter = new FirstPaint(clock, timings.firstPainted);
        filter->setParent(&preview);
        preview.findChild<QLabel*>(QStringLiteral("LblPagina"))->installEventFilter(filter);
        const auto finished = [&] {
            timings.lastLaidOut = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            timings.pages = report.preparedReport().pageCount();
        };
        if (!report.preparing())
            finished();
        QObject::connect(&preview, &ReportPreview::layoutFinished, &preview, finished);
        // Closed once it has been painted and laid out whole.
        auto* closer = new QTimer(&preview);
        QObject::connect(closer, &QTimer::timeout, &preview, [&timings, &preview] {
            if (timings.firstPainted > 0 && timings.lastLaidOut > 0)
                preview.reject();
        });
        closer->start(5);
    };
    clock.start();
    started.accept();
    report.onPreview = shown;
    if (!started.errors().isEmpty()) {
        std::fprintf(stderr, "errors: %s\n", qPrintable(started.errors().join(u'\n')));
        std::exit(1);
    }
    return timings;
}

double best(const std::vector<Timings>& rounds, double Timings::*figure)
{
    double result = rounds.front().*figure;
    for (const Timings& round : rounds)
        result = std::min(result, round.*figure);
    return result;
}

// The preview's own event loop must run, so no dialog is answered for the program: the
// form's errors are collected by StartedForm instead of shown.
void measure(int scale)
{
    test_support::DemoServer demo(scale);
    demo.launchAs(QStringLiteral("MGOMEZ"), demo.credential(QStringLiteral("MGOMEZ")));
    const StartedForm started(platform::today());
    started.chooseReport(QStringLiteral("Planta de Personal "));
    ReportEngine& report = *started.module().frxRepPlanta;
    std::vector<Timings> now;
    std::vector<Timings> before;
    int rows = 0;
    for (int round = 0; round < bench_support::rounds(kRounds); ++round) {
        now.push_back(timedAccept(started, report, Way::WhileOpen));
        before.push_back(timedAccept(started, report, Way::AllBeforeShown));
        started.select();
        rows = started.module().QryLisPlanta->recordCount();
        if (now.back().pages != before.back().pages || now.back().pages == 0) {
            std::fprintf(stderr, "pages: %d laid out while open, %d before\n", now.back().pages, before.back().pages);
            std::exit(1);
        }
    }
    const double goal = rows <= 1000 ? 0.3 : 0.5;
    std::printf("staff report, %d rows, %d pages (demo scale %d; best of %d)\n", rows, now.back().pages, scale,
                bench_support::rounds(kRounds));
    std::printf("  Accept to first page painted:  %7.3f s now, %7.3f s laid out before shown;  ratio %.2f (goal <= %.1f s)\n",
                best(now, &Timings::firstPainted), best(before, &Timings::firstPainted),
                best(now, &Timings::firstPainted) / best(before, &Timings::firstPainted), goal);
    std::printf("  Accept to last page laid out:  %7.3f s now, %7.3f s laid out before shown;  ratio %.2f (goal <= 1.05)\n",
                best(now, &Timings::lastLaidOut), best(before, &Timings::lastLaidOut),
                best(now, &Timings::lastLaidOut) / best(before, &Timings::lastLaidOut));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> scales;
    for (int index = 1; index < argc; ++index)
        scales.push_back(std::max(1, std::atoi(argv[index])));
    if (scales.empty())
        scales = bench_support::quick() ? std::vector<int>{1} : std::vector<int>{1, 50};
    for (const int scale : scales)
        measure(scale);
    return 0;
}
