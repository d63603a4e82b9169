/*
 * Writes a one-sheet .xlsx workbook through libxlsxwriter, in the mode that keeps only the current
 * row in memory. The constructor opens the workbook and its sheet, and the cell methods pass
 * through Private::writeCell, which checks the position and turns a library error into an
 * EInOutError with a Spanish message. Formats are made once and handed out as indexes. Cells must
 * come in row order, and close() comes last: it puts the file together and gives up the workbook,
 * which the destructor otherwise frees.
 */
#include "platform/excel/WorkbookWriter.h"

#include "platform/errors/errors.h"

#include <QByteArray>
#include <QDir>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace platform::excel {

namespace {

// Gives the reason that raise puts after the colon. Codes without a text here show their number
// and the library's own description.
QString errorText(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("memoria insuficiente");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("no se pudo crear el archivo");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("no se pudo usar un archivo temporal");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        return QStringLiteral("el nombre de la hoja pasa de 31 caracteres");
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        return QStringLiteral("el nombre de la hoja contiene alguno de los caracteres [ ] : * ? / \\");
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        return QStringLiteral("el nombre de la hoja empieza o termina con un apóstrofo");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("el texto pasa de los 32.767 caracteres que caben en una celda");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        // The library answers with this same code for a row it has already sent to disk, so the
        // text names both causes.
        return QStringLiteral("la celda está fuera de la hoja o en una fila ya escrita");
    default:
        return QStringLiteral("error %1 de la biblioteca de libros (%2)")
            .arg(static_cast<int>(error))
            .arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

[[noreturn]] void raise(const QString& what, lxw_error error)
{
    throw EInOutError(QStringLiteral("%1: %2.").arg(what, errorText(error)));
}

// Names a cell as the user sees it: row 0, column 27 is AB1. A position off the sheet has no such
// name and is shown as a pair counted from 1, so row -1, column 0 reads (0, 1).
QString cellName(int row, int column)
{
    if (row < 0 || row >= kMaximumRows || column < 0 || column >= kMaximumColumns)
        return QStringLiteral("(%1, %2)").arg(row + 1).arg(column + 1);
    char name[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell(name, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
    return QString::fromLatin1(name);
}

} // namespace

// State shared by the writer's methods. The worksheet and the formats belong to the workbook and
// go with it, so only the workbook is ever freed.
struct WorkbookWriter::Private {
    QString fileName;
    // libxlsxwriter keeps the pointer for the life of the workbook.
    QByteArray temporaryFolder;
    // Owned here from the constructor until close(); null means there is nothing left to free.
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* worksheet = nullptr;
    // A CellFormat's index_ is a position in this list, so entries are only appended, never moved
    // or removed.
    std::vector<lxw_format*> formats;
    // libxlsxwriter finds the style of a format that equals an earlier one again for every
    // cell written with it, so equal formats are made once.
    std::map<std::pair<QString, FontWeight>, int> formatIndex;
    // Reused for every text, so that writing a cell allocates nothing.
    QStringEncoder encoder{QStringEncoder::Utf8};
    // Holds the text of the cell being written; the next writeText overwrites it.
    QByteArray utf8;

    lxw_format* format(CellFormat format) const;
    // Has to run before a position is cast to the library's unsigned types: there a negative row
    // would turn into a huge one, and column 65536 would wrap to 0 in the 16-bit column type.
    void checkPosition(int row, int column) const
    {
        if (row < 0 || row >= kMaximumRows || column < 0 || column >= kMaximumColumns)
            raise(QStringLiteral("No se pudo escribir la celda %1").arg(cellName(row, column)),
                  LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    }
    // Runs write(row, column) for a cell of the sheet and reports what the library refused.
    template <class Write>
    void writeCell(int row, int column, Write write) const
    {
        checkPosition(row, column);
        if (const lxw_error error = write(static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
            error != LXW_NO_ERROR)
            raise(QStringLiteral("No se pudo escribir la celda %1").arg(cellName(row, column)), error);
    }
};

lxw_format* WorkbookWriter::Private::format(CellFormat format) const
{
    // The default CellFormat has index -1 and gives a null pointer, which the library takes as no
    // format. Other indexes are not checked, so a CellFormat may only be used with the writer that
    // made it.
    return format.index_ < 0 ? nullptr : formats[static_cast<std::size_t>(format.index_)];
}

WorkbookWriter::WorkbookWriter(const QString& fileName, const QString& sheetName)
    : d(std::make_unique<Private>())
{
    d->fileName = fileName;
    d->temporaryFolder = QDir::tempPath().toLocal8Bit();
    lxw_workbook_options options{};
    // Sends each row to a temporary file once a later one begins. This is what makes it necessary
    // to write rows in ascending order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d->temporaryFolder.data();
    // Lets the file grow beyond the 4 GB limit of the plain zip format.
    options.use_zip64 = LXW_TRUE;
    const QByteArray file = fileName.toLocal8Bit();
    d->workbook = workbook_new_opt(file.constData(), &options);
    if (!d->workbook)
        raise(QStringLiteral("No se pudo crear el libro %1").arg(fileName), LXW_ERROR_MEMORY_MALLOC_FAILED);
    const QByteArray sheet = sheetName.toUtf8();
    if (const lxw_error invalid = workbook_validate_sheet_name(d->workbook, sheet.constData());
        invalid != LXW_NO_ERROR) {
        // The destructor does not run when a constructor throws, and Private holds a bare pointer,
        // so the workbook has to be freed here before raising.
        lxw_workbook_free(d->workbook);
        d->workbook = nullptr;
        raise(QStringLiteral("No se pudo nombrar la hoja \"%1\"").arg(sheetName), invalid);
    }
    d->worksheet = workbook_add_worksheet(d->workbook, sheet.constData());
}

WorkbookWriter::~WorkbookWriter()
{
    if (d->workbook)
        lxw_workbook_free(d->workbook);
}

CellFormat WorkbookWriter::addFormat(const QString& numberFormatCode, FontWeight weight)
{
    // Tries to enter the index the new format would get, which is the present size of the list. If
    // the pair of code and weight is already known, nothing is inserted and its earlier index is
    // returned; otherwise the format pushed below lands at exactly that index.
    const auto [known, added]
        = d->formatIndex.try_emplace({numberFormatCode, weight}, static_cast<int>(d->formats.size()));
    if (!added)
        return CellFormat(known->second);
    lxw_format* format = workbook_add_format(d->workbook);
    // Without a code the format keeps Excel's General, so a bold General format is possible.
    if (!numberFormatCode.isEmpty())
        format_set_num_format(format, numberFormatCode.toUtf8().constData());
    if (weight == FontWeight::Bold)
        format_set_bold(format);
    d->formats.push_back(format);
    return CellFormat(static_cast<int>(d->formats.size() - 1));
}

void WorkbookWriter::setProperties(const DocumentProperties& properties)
{
    // The structure only points at these bytes, so both arrays must live until
    // workbook_set_properties returns. An empty text is passed as null to leave the property out.
    QByteArray title = properties.title.toUtf8();
    QByteArray company = properties.company.toUtf8();
    lxw_doc_properties documentProperties{};
    documentProperties.title = title.isEmpty() ? nullptr : title.data();
    documentProperties.company = company.isEmpty() ? nullptr : company.data();
    if (const lxw_error error = workbook_set_properties(d->workbook, &documentProperties); error != LXW_NO_ERROR)
        raise(QStringLiteral("No se pudieron poner las propiedades del libro"), error);
}

bool WorkbookWriter::setColumnWidth(int column, double width)
{
    // Written as a negated range test so that a NaN width, for which every comparison is false, is
    // refused as well.
    if (!(width >= 0 && width <= kMaximumColumnWidth) || column < 0 || column >= kMaximumColumns)
        return false;
    const auto index = static_cast<lxw_col_t>(column);
    return worksheet_set_column(d->worksheet, index, index, width, nullptr) == LXW_NO_ERROR;
}

void WorkbookWriter::freezeRows(int rows)
{
    // The 0 leaves the columns free to scroll; a value of 1 for rows holds a single heading row in
    // place.
    worksheet_freeze_panes(d->worksheet, static_cast<lxw_row_t>(rows), 0);
}

void WorkbookWriter::setAutoFilter(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    // Both corners are checked before the casts, so a bad one is reported with its own position.
    d->checkPosition(firstRow, firstColumn);
    d->checkPosition(lastRow, lastColumn);
    const auto row = [](int index) { return static_cast<lxw_row_t>(index); };
    const auto column = [](int index) { return static_cast<lxw_col_t>(index); };
    if (const lxw_error error = worksheet_autofilter(d->worksheet, row(firstRow), column(firstColumn), row(lastRow),
                                                     column(lastColumn));
        error != LXW_NO_ERROR)
        raise(QStringLiteral("No se pudo poner el filtro"), error);
}

void WorkbookWriter::writeText(int row, int column, QStringView text, CellFormat format)
{
    // requiredSpace gives an upper bound for the encoded length, and one byte is added for the
    // terminator. The buffer may therefore be longer than the text; the library reads up to the
    // zero written at end, so leftovers of an earlier cell do not matter.
    d->utf8.resize(d->encoder.requiredSpace(text.size()) + 1);
    char* end = d->encoder.appendToBuffer(d->utf8.data(), text);
    *end = '\0';
    d->writeCell(row, column, [&](lxw_row_t cellRow, lxw_col_t cellColumn) {
        return worksheet_write_string(d->worksheet, cellRow, cellColumn, d->utf8.constData(), d->format(format));
    });
}

void WorkbookWriter::writeNumber(int row, int column, double value, CellFormat format)
{
    // Infinity and NaN have no number form in a worksheet. They are refused before the library is
    // called, with a message of their own, since no library code stands for them.
    if (!std::isfinite(value))
        throw EInOutError(
            QStringLiteral("No se pudo escribir la celda %1: el número no es finito.").arg(cellName(row, column)));
    d->writeCell(row, column, [&](lxw_row_t cellRow, lxw_col_t cellColumn) {
        return worksheet_write_number(d->worksheet, cellRow, cellColumn, value, d->format(format));
    });
}

void WorkbookWriter::writeDateTime(int row, int column, double dateTime, CellFormat format)
{
    // Excel stores a date as a plain number, so the format must be a date one; with the default
    // format the cell shows the day count.
    writeNumber(row, column, excelSerial(dateTime), format);
}

void WorkbookWriter::writeBoolean(int row, int column, bool value, CellFormat format)
{
    d->writeCell(row, column, [&](lxw_row_t cellRow, lxw_col_t cellColumn) {
        return worksheet_write_boolean(d->worksheet, cellRow, cellColumn, value ? 1 : 0, d->format(format));
    });
}

void WorkbookWriter::writeBlank(int row, int column, CellFormat format)
{
    d->writeCell(row, column, [&](lxw_row_t cellRow, lxw_col_t cellColumn) {
        return worksheet_write_blank(d->worksheet, cellRow, cellColumn, d->format(format));
    });
}

void WorkbookWriter::close()
{
    // Both pointers are cleared before the call, so that when raise throws, the destructor does
    // not free the workbook a second time. The other methods use these pointers, so nothing may be
    // written or set afterwards.
    lxw_workbook* workbook = d->workbook;
    // workbook_close frees the workbook whatever it returns.
    d->workbook = nullptr;
    d->worksheet = nullptr;
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        raise(QStringLiteral("No se pudo guardar el libro %1").arg(d->fileName), error);
}

// Toolkit day 2, 1 January 1900, becomes Excel's 1, and day 60, 28 February, becomes 59. Day 61, 1
// March, stays 61, so no date lands on 60, Excel's 29 February. A bare time such as 0.5 is
// returned unchanged.
double excelSerial(double dateTime)
{
    // Before 1 March 1900 Excel's count is a day behind; times of day without a date
    // (under one) are the same in both.
    return dateTime >= 1.0 && dateTime < 61.0 ? dateTime - 1.0 : dateTime;
}

} // namespace platform::excel
