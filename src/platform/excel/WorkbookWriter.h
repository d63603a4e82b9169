#pragma once
// An .xlsx workbook of one worksheet, written as it is filled. Rows go to disk as they
// come (each row is final once a later row is written), so that the memory a workbook
// takes does not grow with its rows; the file itself is put together by close().

#include <QString>
#include <QStringView>

#include <memory>

namespace platform::excel {

// What Excel allows in one worksheet.
inline constexpr int kMaximumRows = 1048576;
inline constexpr int kMaximumColumns = 16384;
inline constexpr double kMaximumColumnWidth = 255.0;

// A cell format of the workbook that made it; the default one is Excel's General.
class CellFormat {
public:
    CellFormat() = default;

private:
    friend class WorkbookWriter;
    explicit CellFormat(int index) : index_(index) {}
    int index_ = -1;
};

enum class FontWeight { Normal, Bold };

struct DocumentProperties {
    QString title;
    QString company;
};

class WorkbookWriter {
public:
    // Nothing is written to fileName before close(). Raises EInOutError when the sheet
    // name is not one Excel accepts or the workbook cannot be started.
    WorkbookWriter(const QString& fileName, const QString& sheetName);
    // Without close() the workbook is discarded and fileName left as it was.
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // numberFormatCode in Excel's notation (see ExcelFormats.h); empty for General. Equal
    // requests give the same format.
    CellFormat addFormat(const QString& numberFormatCode, FontWeight weight = FontWeight::Normal);
    void setProperties(const DocumentProperties& properties);

    // In characters of the default font. False, with nothing changed, for a width Excel
    // refuses (negative or beyond kMaximumColumnWidth).
    bool setColumnWidth(int column, double width);
    // The rows above `rows` stay in view while the rest scrolls.
    void freezeRows(int rows);
    // Filter buttons on the first row of the range.
    void setAutoFilter(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Rows and columns count from 0. Every write raises EInOutError when Excel could not
    // hold it (a position beyond the sheet, a text longer than a cell takes, a number
    // that is not finite) or when it goes to a row before the one being written.
    void writeText(int row, int column, QStringView text, CellFormat format);
    void writeNumber(int row, int column, double value, CellFormat format);
    // A toolkit date-time (days since 1899-12-30, the fraction the time of day).
    void writeDateTime(int row, int column, double dateTime, CellFormat format);
    void writeBoolean(int row, int column, bool value, CellFormat format);
    // An empty cell that carries a format; with the default format nothing is written.
    void writeBlank(int row, int column, CellFormat format);

    // Writes the file. Raises EInOutError when it cannot be written.
    void close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Excel's day number of a toolkit date-time. Excel counts a 29 February 1900 that never
// was, so the two agree only from March 1900 on; earlier dates are a day apart.
double excelSerial(double dateTime);

} // namespace platform::excel
