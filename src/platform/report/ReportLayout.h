#pragma once
// Turns a template and the current data into pages of positioned primitives, one page
// at a time, into a page sink. The layout never draws: it measures with the text engine
// and hands each completed page on.
//
// Per page: the page header at the top margin, the page footer at the bottom margin (its
// height reserved before any row is placed), the column header under the page header;
// then, on the first page, the master band; then the detail band for each row of its
// dataset, walked with first()/next() so that the program's scroll handlers see every
// row, each row followed by its child bands. A row and its child bands that do not fit
// in what is left of the page start a new page together; a band taller than a whole page
// is split at a line boundary and goes on at the top of the next page.

#include "platform/com/Variant.h"
#include "platform/report/PageContent.h"
#include "platform/report/ReportTemplate.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class ClientDataSet;
}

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
    std::vector<std::pair<QString, ClientDataSet*>> dataSets;
    VariableHandler variables;
    double printedAt = 0;
};

// Raises platform::Exception for a dataset the template names and the request lacks, a
// closed detail dataset, an unknown field (EDatabaseError) or a variable nobody answers.
void layOutReport(const LayoutRequest& request, PageSink& sink);

} // namespace platform::report
