#pragma once
// Turns a template and the current data into pages of positioned primitives, one page
// at a time, into a page sink. The layout never draws: it measures with the text engine
// and hands each completed page on.
//
// Per page: the page header at the top margin, the page footer at the bottom margin (its
// height reserved before any row is placed), the column header under the page header;
// then, on the first page, the master band; then the detail band for each row of its
// row source, walked with firstRow()/nextRow() so that the program's scroll handlers see
// every row, each row followed by its child bands. A row and its child bands that do not fit
// in what is left of the page start a new page together; a band taller than a whole page
// is split at a line boundary and goes on at the top of the next page.

#include "platform/com/RowSource.h"
#include "platform/com/Variant.h"
#include "platform/report/PageContent.h"
#include "platform/report/ReportTemplate.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::report {

// The program's answer for a variable the template names; nullopt when it does not know it.
using VariableHandler = std::function<std::optional<Variant>(const QString& name)>;

// Space between a text item's frame and its text.
constexpr int textPaddingX = 50;
constexpr int textPaddingY = 25;

struct LayoutRequest {
    const ReportTemplate* reportTemplate = nullptr;
    PageSetup page;
    // By the names the template uses, which match without regard to case.
    std::vector<std::pair<QString, RowSource*>> dataSets;
    VariableHandler variables;
    double printedAt = 0;
};

// Raises platform::Exception for a dataset the template names and the request lacks, a
// closed detail dataset, an unknown field (EDatabaseError) or a variable nobody answers.
void layOutReport(const LayoutRequest& request, PageSink& sink);

// The same layout a step at a time, for a preview that shows the first pages while the
// rest are laid out. It reads its rows on the thread that steps it, between that
// thread's other work: the row sources and the variable handler are the program's
// objects, with scroll handlers that reach its other datasets and its server, so they
// are only ever touched from the thread they live on. Construction lays out everything
// before the first row and raises what layOutReport raises for a missing or closed source.
class LayoutRun {
public:
    LayoutRun(LayoutRequest request, PageSink& sink);
    ~LayoutRun();
    LayoutRun(const LayoutRun&) = delete;
    LayoutRun& operator=(const LayoutRun&) = delete;

    // Lays out rows until the deadline passes or `pages` more pages are complete; the last
    // page goes to the sink, and the sink is finished, once the rows are done. False when
    // the report is complete.
    bool step(const QDeadlineTimer& deadline, int pages = std::numeric_limits<int>::max());
    // Pages handed to the sink so far.
    int pagesDone() const;

private:
    class Composer;
    std::unique_ptr<Composer> composer_;
    bool finished_ = false;
};

} // namespace platform::report
