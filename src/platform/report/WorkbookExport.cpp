/*
 * Writes the texts of a prepared report into a one-sheet Excel workbook, leaving out its other
 * primitives. A first pass over all pages makes a column of each distinct left edge; a second pass
 * groups each page's texts into rows by their top edge and writes them at once, page after page.
 * Both passes take their texts from the same filter, so each text of the second pass finds its
 * column.
 */
#include "platform/report/WorkbookExport.h"

#include "platform/errors/errors.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>

namespace platform::report {
namespace {

// Excel measures a column in widths of its default font's digit, about two millimetres.
constexpr double unitsPerCharacterWidth = 200.0;
constexpr qsizetype maximumCellCharacters = 32767;

QString cellText(const TextBox& box)
{
    QString text = box.text;
    // The pair goes first: replaced one by one, its two characters would leave two blanks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

// Texts that are blank after cleaning are skipped, so they create neither a column nor a row.
template <typename Visit>
void forEachText(const PageContent& page, Visit visit)
{
    for (const Primitive& primitive : page.primitives) {
        if (const auto* box = std::get_if<TextBox>(&primitive)) {
            const QString text = cellText(*box);
            if (!text.isEmpty())
                visit(*box, text);
        }
    }
}

// Closes the workbook when writing ends early, by an exception or a cancel. The result of the
// close is dropped here, so the normal path closes it itself.
struct WorkbookDeleter {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// One format per combination of bold and alignment, made when first needed.
class Formats {
public:
    explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}

    lxw_format* of(const SheetCell& cell)
    {
        // The alignment's numeric value is the second index, so the enumeration must keep to the
        // values 0 to 2. The reference lets a new format land directly in its slot.
        lxw_format*& format = formats_[cell.bold ? 1 : 0][static_cast<std::size_t>(cell.alignment)];
        if (!format) {
            format = workbook_add_format(workbook_);
            if (cell.bold)
                format_set_bold(format);
            format_set_align(format, cell.alignment == HorizontalAlignment::Right    ? LXW_ALIGN_RIGHT
                                     : cell.alignment == HorizontalAlignment::Center ? LXW_ALIGN_CENTER
                                                                                     : LXW_ALIGN_LEFT);
        }
        return format;
    }

private:
    // Not owned: the workbook frees its formats when it closes, so these pointers must not be used
    // after that.
    lxw_workbook* workbook_;
    std::array<std::array<lxw_format*, 3>, 2> formats_{};
};

} // namespace

SheetGrid::SheetGrid(const PreparedReport& report) : resources_(report.resources())
{
    // Keyed by left edge, with the widest box found there; the map's order gives the columns from
    // left to right.
    std::map<int, int> widestAt;
    for (int index = 0; index < report.pageCount(); ++index) {
        forEachText(report.page(index), [&widestAt](const TextBox& box, const QString&) {
            int& widest = widestAt[box.box.x()];
            widest = std::max(widest, box.box.width());
        });
    }
    for (auto column = widestAt.begin(); column != widestAt.end(); ++column) {
        columnLefts_.push_back(column->first);
        const auto next = std::next(column);
        // A column reaches to the next left edge, whatever its boxes measure; only the last one
        // uses its widest box. Edges at 1000 and 4000, with a widest box of 2500 at the second,
        // give widths 3000 and 2500.
        columnWidths_.push_back(next == widestAt.end() ? column->second : next->first - column->first);
    }
}

std::vector<SheetRow> SheetGrid::rowsOf(const PageContent& page) const
{
    // Top edge, then column: both maps are sorted, so rows come out downwards and cells from left
    // to right. Tops must be equal to share a row; one unit of difference starts another.
    std::map<int, std::map<int, SheetCell>> rows;
    forEachText(page, [&](const TextBox& box, const QString& text) {
        // The search relies on columnLefts_ being ascending, and hits the exact edge only for
        // pages of the report the grid was built from.
        const int column = static_cast<int>(std::lower_bound(columnLefts_.begin(), columnLefts_.end(), box.box.x())
                                            - columnLefts_.begin());
        auto [cell, created] = rows[box.box.y()].try_emplace(column);
        if (created) {
            cell->second = SheetCell{column, text, resources_.fonts.at(static_cast<std::size_t>(box.font)).bold,
                                     box.alignment};
        } else {
            // Texts with the same left and top edge share a cell, joined in the page's order; the
            // first one sets bold and alignment.
            cell->second.text += u' ' + text;
        }
    });
    std::vector<SheetRow> result;
    for (const auto& [top, cells] : rows) {
        SheetRow row;
        for (const auto& [column, cell] : cells)
            row.push_back(cell);
        result.push_back(std::move(row));
    }
    return result;
}

bool writeWorkbook(const PreparedReport& report, const QString& fileName, const Progress& progress)
{
    const SheetGrid grid(report);
    lxw_workbook_options options{};
    // Rows go to disk as they are written: a long report does not pile up in memory.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook)
        throw EInOutError(QStringLiteral("No se pudo crear el libro \"%1\"").arg(fileName));
    std::unique_ptr<lxw_workbook, WorkbookDeleter> closeOnError(workbook);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Hoja1");
    for (std::size_t column = 0; column < grid.columnWidths().size(); ++column) {
        const auto index = static_cast<lxw_col_t>(column);
        // A width of 3000 units gives 15 characters; edges lying close together still get one
        // character.
        worksheet_set_column(sheet, index, index, std::max(1.0, grid.columnWidths()[column] / unitsPerCharacterWidth),
                             nullptr);
    }
    Formats formats(workbook);
    lxw_row_t row = 0;
    for (int index = 0; index < report.pageCount(); ++index) {
        for (const SheetRow& cells : grid.rowsOf(report.page(index))) {
            // Rows count from 0, so LXW_ROW_MAX is the first one past the sheet. The counter runs
            // on across pages, and must only grow, because in constant memory mode a finished row
            // cannot be written again.
            if (row >= LXW_ROW_MAX)
                throw Exception(QStringLiteral("El reporte tiene más filas de las que caben en una hoja de Excel"));
            for (const SheetCell& cell : cells) {
                const QByteArray text = cell.text.left(maximumCellCharacters).toUtf8();
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(cell.column), text.constData(),
                                       formats.of(cell));
            }
            ++row;
        }
        if (progress && !progress(index + 1, report.pageCount())) {
            // The close writes the file, so it has to come before the removal, or the cancelled
            // workbook would be left on disk.
            closeOnError.reset();
            QFile::remove(fileName);
            return false;
        }
    }
    // Releasing first keeps the guard from closing the workbook a second time, also when the throw
    // below leaves the function.
    const lxw_error result = workbook_close(closeOnError.release());
    if (result != LXW_NO_ERROR) {
        const QString reason = QString::fromUtf8(lxw_strerror(result));
        throw EInOutError(QStringLiteral("No se pudo escribir el libro \"%1\": %2").arg(fileName, reason));
    }
    return true;
}

} // namespace platform::report
