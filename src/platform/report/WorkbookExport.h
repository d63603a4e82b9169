#pragma once
// The preview's Excel export: the texts of the prepared pages, page after page, in one
// worksheet. Each distinct left edge of a text becomes a column and each distinct top
// on a page a row; page headers and footers come along on every page, pictures, lines
// and frames stay out, and neither page breaks nor empty rows are written.

#include "platform/report/PreparedReport.h"

#include <QString>

#include <vector>

namespace platform::report {

struct SheetCell {
    int column = 0;
    QString text;
    bool bold = false;
    HorizontalAlignment alignment = HorizontalAlignment::Left;
};

using SheetRow = std::vector<SheetCell>;

class SheetGrid {
public:
    explicit SheetGrid(const PreparedReport& report);

    // The columns' left edges, in report units, left to right.
    const std::vector<int>& columnLefts() const { return columnLefts_; }
    // Column widths in report units: up to the next column, the last as wide as its widest text.
    const std::vector<int>& columnWidths() const { return columnWidths_; }
    // The rows one page gives, top to bottom, each with its cells left to right.
    std::vector<SheetRow> rowsOf(const PageContent& page) const;

private:
    const ReportResources& resources_;
    std::vector<int> columnLefts_;
    std::vector<int> columnWidths_;
};

// Raises EInOutError when the workbook cannot be written, Exception when the report has
// more rows than a worksheet holds. False when progress stopped it (no file is left).
bool writeWorkbook(const PreparedReport& report, const QString& fileName, const Progress& progress = {});

} // namespace platform::report
