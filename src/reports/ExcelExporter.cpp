// The suite's unit ScExcelExport (TscExcelExport): the Excel exporter.
#include "reports/ExcelExporter.h"

#include "forms/BusyWindow.h"
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "platform/excel/ExcelFormats.h"
#include "platform/excel/WorkbookWriter.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"
#include "platform/registry/Registry.h"
#include "platform/shell/DesktopOpener.h"
#include "platform/shell/KeptFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryFile>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>

using platform::ClientDataSet;
using platform::Field;
using platform::FieldType;
using platform::excel::CellFormat;
using platform::excel::WorkbookWriter;

namespace {

// Excel keeps no more than this in a cell; longer memo texts are cut.
constexpr qsizetype kMemoCharacters = 30000;
// Columns of fields no wider than this keep Excel's default width.
constexpr int kDefaultWidthUpTo = 30;
// An export of 100000 records trims after rows 40000 and 80000, and once more when the workbook is
// closed.
constexpr int kRowsBetweenMemoryTrims = 40000;
// How long the user interface may go without painting while rows are written.
constexpr qint64 kMillisecondsBetweenMessages = 100;

// Chosen once per column from the field type; it decides which writer call writeValue makes for
// each cell.
enum class ValueKind { Text, Memo, Number, Boolean, Date };

// What writeValue needs to know about a column, worked out once before the rows are walked. The
// field pointer is borrowed from the dataset, so a Column may be used only as long as the dataset
// keeps the same fields; writeWorkbook checks that during the walk.
struct Column {
    Field* field = nullptr;
    ValueKind kind = ValueKind::Text;
    CellFormat format;
    // Numbers: the field's pattern, and the format of the values it shows without decimals
    // where Excel would show them with a bare decimal point.
    QString numberPattern;
    // Without a value here, each number in the column is written with the normal format.
    std::optional<CellFormat> wholeValueFormat;
};

// Blob lands among the numbers only to keep the switch complete: exportedFields refuses such
// fields before a column is built. Without a default branch, a compiler that warns about switches
// can point out a newly added field type.
ValueKind valueKind(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return ValueKind::Text;
    case FieldType::Memo:
        return ValueKind::Memo;
    case FieldType::Boolean:
        return ValueKind::Boolean;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return ValueKind::Date;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Blob:
        break;
    }
    return ValueKind::Number;
}

// The field name must match a listed name entirely, in either case, while the label only has to
// contain the word, with or without the accent. A Float or Currency code such as 12345678 would
// otherwise get the default pattern, with thousands separators and decimals like an amount.
bool isIdentification(const Field& field)
{
    static const std::array<QString, 3> names = {QStringLiteral("COD_EMPL"), QStringLiteral("COD_RESP"),
                                                 QStringLiteral("COD_FREP")};
    const QString label = field.displayLabel().toUpper();
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return field.fieldName().compare(name, Qt::CaseInsensitive) == 0; })
        || label.contains(QStringLiteral("IDENTIFICACIÓN")) || label.contains(QStringLiteral("IDENTIFICACION"));
}

// Looks at the field's value in the current record only. A null value and an exact midnight both
// count as a plain date.
bool carriesTimeOfDay(const Field& field)
{
    if (field.isNull())
        return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    platform::decodeTime(field.asDateTime(), hour, minute, second, millisecond);
    return hour != 0 || minute != 0 || second != 0 || millisecond != 0;
}

// Thousands separators and the currency's decimals, in the toolkit's notation.
QString defaultNumberPattern(FieldType type)
{
    const platform::FormatSettings& settings = platform::formatSettings();
    QString pattern = QStringLiteral("#,##0");
    // Two currency decimals give #,##0.00; with zero decimals the point is left out too, so that
    // no number ends in a bare point.
    if (settings.currencyDecimals > 0)
        pattern += u'.' + QString(settings.currencyDecimals, u'0');
    // The quotes make the currency string literal text, so that its characters are not read as
    // pattern symbols. Float fields get the same decimals but no currency string.
    if (type == FieldType::Currency)
        pattern.prepend(u'"' + settings.currencyString + u'"');
    return pattern;
}

// The toolkit pattern a numeric column shows its values with; empty for other columns.
QString numberPattern(const Field& field)
{
    const QString& ownFormat = field.displayFormat();
    switch (field.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return ownFormat.isEmpty() ? platform::excel::kWholeNumberFormat : ownFormat;
    case FieldType::Float:
    case FieldType::Currency:
        if (!ownFormat.isEmpty())
            return ownFormat;
        // The field's own display format has already won by this point; only fields without one
        // are told apart as identifications or amounts.
        return isIdentification(field) ? platform::excel::kWholeNumberFormat : defaultNumberPattern(field.dataType());
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Boolean:
    case FieldType::Blob:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        break;
    }
    return QString();
}

// The column's format in Excel's notation; date-time columns follow the row that is
// current now.
QString columnFormatCode(const Field& field)
{
    using namespace platform::excel;
    const platform::FormatSettings& settings = platform::formatSettings();
    const QString& ownFormat = field.displayFormat();
    switch (field.dataType()) {
    case FieldType::String:
    case FieldType::Memo:
        return kTextFormat;
    case FieldType::Boolean:
    case FieldType::Blob:
        // An empty code makes columnOf register nothing, and the column keeps the default cell
        // format.
        return QString();
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency:
        return numberFormatCode(numberPattern(field));
    case FieldType::Date:
        return dateTimeFormatCode(ownFormat.isEmpty() ? settings.shortDateFormat : ownFormat);
    case FieldType::Time:
        return dateTimeFormatCode(ownFormat.isEmpty() ? settings.longTimeFormat : ownFormat);
    case FieldType::DateTime:
        if (!ownFormat.isEmpty())
            return dateTimeFormatCode(ownFormat);
        // One record decides for the whole column: if its value is at midnight, the column shows
        // dates alone, otherwise date and time. The cells still receive their full value through
        // writeValue.
        return dateTimeFormatCode(carriesTimeOfDay(field) ? settings.shortDateFormat + u' ' + settings.longTimeFormat
                                                          : settings.shortDateFormat);
    }
    return QString();
}

// Formats are registered with the writer here, once per column, so that writeValue can reuse them
// for each row instead of adding one per cell.
Column columnOf(WorkbookWriter& writer, Field& field)
{
    Column column{&field, valueKind(field.dataType()), CellFormat(), numberPattern(field), std::nullopt};
    if (const QString code = columnFormatCode(field); !code.isEmpty())
        column.format = writer.addFormat(code);
    if (const QString whole = platform::excel::wholeValueFormatCode(column.numberPattern); !whole.isEmpty())
        column.wholeValueFormat = writer.addFormat(whole);
    return column;
}

// Trimmed as the toolkit trims: blanks and control characters at both ends.
QStringView trimmed(QStringView text)
{
    // Everything up to U+0020 is cut, so tabs and line breaks go too, but a no-break space
    // (U+00A0) stays. The result is a view into the caller's text, which must outlive it.
    while (!text.isEmpty() && text.front() <= u' ')
        text = text.mid(1);
    while (!text.isEmpty() && text.back() <= u' ')
        text.chop(1);
    return text;
}

// Reads the field's value as it stands at the moment of the call, so writeWorkbook calls it from
// inside readRecord, while the wanted record is being read.
void writeValue(WorkbookWriter& writer, int row, int column, const Column& cell)
{
    const platform::Variant value = cell.field->value();
    // Null and empty values are settled before any conversion, so that a missing number or boolean
    // leaves a blank cell with the column's format instead of a 0 or a false.
    if (value.isNull() || value.isEmpty()) {
        writer.writeBlank(row, column, cell.format);
        return;
    }
    switch (cell.kind) {
    case ValueKind::Text:
        writer.writeText(row, column, trimmed(value.toString()), cell.format);
        break;
    case ValueKind::Memo: {
        const QString text = value.toString();
        // The cut comes before the trimming: blanks at the start count towards the 30000
        // characters, and the text written may end up shorter than that. The view points into
        // text, which therefore has to live until the call returns.
        writer.writeText(row, column, trimmed(QStringView(text).left(kMemoCharacters)), cell.format);
        break;
    }
    case ValueKind::Number: {
        const double number = value.toDouble();
        // With a pattern such as 0.## Excel shows 5 as "5."; such a value takes the whole-value
        // format, while 5.25 keeps the column's own. The optional is tested first because the next
        // line dereferences it when this is true.
        const bool whole = cell.wholeValueFormat && platform::excel::showsNoDecimals(cell.numberPattern, number);
        writer.writeNumber(row, column, number, whole ? *cell.wholeValueFormat : cell.format);
        break;
    }
    case ValueKind::Boolean:
        writer.writeBoolean(row, column, value.toBool(), cell.format);
        break;
    case ValueKind::Date:
        writer.writeDateTime(row, column, value.toDate(), cell.format);
        break;
    }
}

// Gives the memory freed while writing back to the system, so that a long export does
// not leave the host holding it.
void trimWorkingMemory()
{
    // The argument 0 asks the C library to keep no spare room at the top of the heap. Memory still
    // in use is not affected.
    malloc_trim(0);
}

// Shows the waiting window for as long as the object lives. Closing it in the destructor takes it
// down when the export throws as well.
class BusyWindow {
public:
    BusyWindow()
        : window_(platform::Application::instance().mainForm())
    {
        window_.Label1->setText(QStringLiteral("Exportando a Excel, espere por favor."));
        window_.show();
    }
    ~BusyWindow() { window_.close(); }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    TFrmEspera window_;
};

// Pairs disableControls with enableControls on each way out of the walk, exceptions included. The
// dataset is held by QPointer because messages processed during the walk may destroy it, and the
// destructor must then leave it alone.
class DisabledControls {
public:
    explicit DisabledControls(ClientDataSet* dataSet)
        : dataSet_(dataSet)
    {
        dataSet_->disableControls();
    }
    ~DisabledControls()
    {
        if (dataSet_)
            dataSet_->enableControls();
    }
    DisabledControls(const DisabledControls&) = delete;
    DisabledControls& operator=(const DisabledControls&) = delete;

private:
    QPointer<ClientDataSet> dataSet_;
};

// A workbook being written under a name of its own in folder, removed again unless it is
// kept: a failed export leaves no half-written file where the user keeps their files.
class WorkbookFile {
public:
    WorkbookFile(const QString& folder, const QString& baseName)
    {
        // Qt replaces the XXXXXX with characters that make the name unique, and creating the file
        // at once reserves that name.
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".") + baseName + QStringLiteral("-XXXXXX.xlsx")));
        // Removal is the job of WorkbookFile's destructor. With Qt's automatic removal on, the
        // file would vanish at the end of this constructor, before the writer gets to it.
        file.setAutoRemove(false);
        if (!file.open())
            throw platform::EInOutError(QStringLiteral("No se pudo crear el archivo del libro en %1.").arg(folder));
        fileName_ = file.fileName();
    }
    ~WorkbookFile()
    {
        if (!kept_)
            QFile::remove(fileName_);
    }
    WorkbookFile(const WorkbookFile&) = delete;
    WorkbookFile& operator=(const WorkbookFile&) = delete;

    // The temporary name until keepAs succeeds, the final name afterwards.
    const QString& fileName() const { return fileName_; }
    bool kept() const { return kept_; }

    // Gives the workbook its name, over a file already there, and keeps it.
    void keepAs(const QString& target)
    {
        // QFile::rename does not overwrite, so a file already under that name has to go first.
        if (QFile::exists(target))
            QFile::remove(target);
        // The name and the kept flag change only after a successful rename, so after a failure the
        // destructor still removes the file under its old name. Where a plain rename is
        // impossible, as between two file systems, Qt copies the contents instead.
        if (!QFile::rename(fileName_, target))
            throw platform::EInOutError(QStringLiteral("No se pudo guardar el libro en %1.").arg(target));
        fileName_ = target;
        kept_ = true;
        // The file being written was the user's alone; a kept workbook is a file like any other.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(QFile::encodeName(target).constData(), 0666 & ~mask);
    }

private:
    QString fileName_;
    bool kept_ = false;
};

// Where the user may save the workbook instead; true when it was saved.
bool saveWhereTheUserSays(WorkbookFile& workbook)
{
    platform::FileDialogRequest request;
    request.title = QStringLiteral("Guardar Como");
    request.filter = QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx");
    request.defaultExtension = QStringLiteral("xlsx");
    const std::optional<QString> target = platform::Dialogs::saveFileName(request);
    // A cancelled dialog is no error: the workbook stays as it was, and unless it was kept before,
    // its destructor removes it.
    if (!target)
        return false;
    workbook.keepAs(*target);
    return true;
}

// To be called after keepAs, when fileName() gives the name under which the user will find the
// workbook.
void tellWhereItIs(const WorkbookFile& workbook)
{
    platform::Application::instance().setStatusNote(QStringLiteral("Libro guardado en %1").arg(workbook.fileName()));
}

} // namespace

ExcelLimits installedExcelLimits()
{
    // Newest first, because the search stops at the first key found: with 16 and 11 both
    // installed, the limits are those of 16. Office has no version 13.
    static const std::array<int, 8> versions = {16, 15, 14, 12, 11, 10, 9, 8};
    const platform::Registry registry;
    ExcelLimits limits;
    for (const int version : versions) {
        if (registry.keyExists(QStringLiteral("\\Software\\Microsoft\\Office\\%1.0\\Excel").arg(version))) {
            limits.version = version;
            break;
        }
    }
    // Version 11 (Excel 2003) gives 65536 rows and 256 columns; version 12 already gets the larger
    // limits. When no key is found, the version that ExcelLimits starts with decides.
    const bool before2007 = limits.version <= 11;
    limits.maximumRows = before2007 ? 65536 : platform::excel::kMaximumRows;
    limits.maximumColumns = before2007 ? 256 : platform::excel::kMaximumColumns;
    return limits;
}

TscExcelExport::TscExcelExport(QObject* AOwner)
    : QObject(AOwner)
{
    setObjectName(QStringLiteral("scExcelExport1"));
}

TscExcelExport::~TscExcelExport() = default;

platform::ClientDataSet* TscExcelExport::Dataset() const
{
    return FDataset;
}

void TscExcelExport::SetDataset(platform::ClientDataSet* dataset)
{
    FDataset = dataset;
}

// Dereferences the dataset, so exportedFields must have checked it first. The result names the
// sheet and the temporary file, and stands in for a blank Title.
QString TscExcelExport::sheetName() const
{
    return QStringLiteral("VarseL - ") + FDataset->objectName();
}

// Checks all preconditions before a file or window exists, and returns the fields in the order of
// FFieldNames, which becomes the column order. The pointers belong to the dataset.
std::vector<Field*> TscExcelExport::exportedFields() const
{
    if (!FDataset)
        throw platform::Exception(QStringLiteral("Propiedad Dataset no ha sido asignada."));
    if (FFieldNames.isEmpty())
        throw platform::Exception(QStringLiteral("Los campos a Exportar no han sido asignados."));
    if (FDataset->isEmpty())
        throw platform::Exception(QStringLiteral("La consulta no contiene registros para exportar."));
    std::vector<Field*> fields;
    for (const QString& name : FFieldNames) {
        Field& field = FDataset->fieldByName(name);
        if (field.dataType() == FieldType::Blob)
            throw platform::Exception(QStringLiteral("La consulta tiene campos Binarios los cuales no pueden ser "
                                                     "exportados a MS Excel.\rValide por favor."));
        fields.push_back(&field);
    }
    return fields;
}

// Writes titles to row 0 and records from row 1 on. It throws when a limit is exceeded or the
// dataset changes midway, and leaves removing the unfinished file to the caller's WorkbookFile.
void TscExcelExport::writeWorkbook(const std::vector<Field*>& fields, const QString& fileName) const
{
    const ExcelLimits limits = installedExcelLimits();
    WorkbookWriter writer(fileName, sheetName());
    writer.setProperties({Title, Company});

    const auto columnCount = static_cast<int>(fields.size());
    if (columnCount > limits.maximumColumns)
        throw platform::Exception(
            QStringLiteral("El número máximo de columnas (%1) ha sido alcanzado.").arg(limits.maximumColumns));
    const CellFormat header = writer.addFormat(QString(), platform::excel::FontWeight::Bold);
    for (int column = 0; column < columnCount; ++column)
        writer.writeText(0, column, fields[static_cast<std::size_t>(column)]->displayLabel(), header);

    // A pending edit is posted first, as the walk from the first row would.
    FDataset->checkBrowseMode();
    // Kept in the same order as fields, so one index serves both. Building it reads the current
    // record for date-time formats, so it comes before the walk.
    std::vector<Column> columns;
    for (Field* field : fields) {
        columns.push_back(columnOf(writer, *field));
        const int width = field->dataSize();
        // A data size of 40 asks for width 40, while 30 or less keeps the default. If the writer
        // refuses the width, the column gets 30 instead.
        if (width > kDefaultWidthUpTo && !writer.setColumnWidth(static_cast<int>(columns.size() - 1), width))
            writer.setColumnWidth(static_cast<int>(columns.size() - 1), kDefaultWidthUpTo);
    }

    const int rowCount = FDataset->recordCount();
    // The title row takes one row of the sheet: with a maximum of 65536, 65535 records fit and one
    // more throws.
    if (rowCount + 1 > limits.maximumRows)
        throw platform::Exception(
            QStringLiteral("Se ha sobrepasado la cantidad de registros permitidos para la versión de Excel."));
    writer.freezeRows(1);
    // Rows 0 to rowCount inclusive: the titles and each record below them.
    writer.setAutoFilter(0, 0, rowCount, columnCount - 1);

    DisabledControls disabled(FDataset);
    // The columns hold plain field pointers; a changed version later tells that they may no longer
    // be valid.
    const quint64 fieldsVersion = FDataset->fieldsVersion();
    QElapsedTimer sinceMessages;
    sinceMessages.start();
    for (int index = 0; index < rowCount; ++index) {
        const int row = index + 1;
        FDataset->readRecord(index, [&] {
            for (int column = 0; column < columnCount; ++column)
                writeValue(writer, row, column, columns[static_cast<std::size_t>(column)]);
        });
        if (row % kRowsBetweenMemoryTrims == 0)
            trimWorkingMemory();
        if (sinceMessages.hasExpired(kMillisecondsBetweenMessages)) {
            // Keeps the waiting window painted, but also lets other handlers run, which may close,
            // change or destroy the dataset. The checks below must therefore come before the next
            // record is read.
            platform::Application::instance().processMessages();
            sinceMessages.restart();
            // What the user did meanwhile must not leave the walk on fields or rows that are gone.
            if (!FDataset || !FDataset->active() || FDataset->fieldsVersion() != fieldsVersion
                || FDataset->recordCount() != rowCount)
                throw platform::Exception(QStringLiteral("La consulta cambió durante la exportación."));
        }
    }
    // The file has to be complete before ExportDataset renames or opens it.
    writer.close();
    trimWorkingMemory();
}

void TscExcelExport::ExportDataset()
{
    // Outside the try block, so that these messages reach the caller without the prefix added
    // below.
    const std::vector<Field*> fields = exportedFields();
    try {
        // Without a desktop opener the workbook is written to the temporary folder, and the user
        // is asked where to save it.
        const bool shown = platform::shell::hasDesktopOpener();
        QString folder = QDir::tempPath();
        if (shown) {
            folder = platform::shell::keptFilesFolder();
            if (!QDir().mkpath(folder))
                throw platform::EInOutError(QStringLiteral("No se pudo crear la carpeta %1.").arg(folder));
        }
        // Written in the folder where it will be kept, so that keeping it needs no copy between
        // file systems. Being local to the try block, it is cleaned up before the handler runs.
        WorkbookFile workbook(folder, sheetName());
        {
            // The inner block closes the waiting window before the workbook is opened or the save
            // dialog appears.
            const BusyWindow busy;
            writeWorkbook(fields, workbook.fileName());
        }
        // No program can tell whether the user saw what it opened: a workbook that is
        // shown is kept first, where the user finds it again.
        if (shown) {
            const QString baseName = Title.trimmed().isEmpty() ? sheetName() : Title;
            workbook.keepAs(platform::shell::freeKeptFileName(folder, baseName, QStringLiteral("xlsx"),
                                                             QDateTime::currentDateTime()));
            tellWhereItIs(workbook);
            // If opening fails, the save dialog follows. Cancelling it leaves the workbook in the
            // kept folder; choosing a name moves it there.
            if (platform::shell::openWithDesktop(workbook.fileName()))
                return;
        }
        if (saveWhereTheUserSays(workbook))
            tellWhereItIs(workbook);
    } catch (const platform::Exception& error) {
        // The caller receives a plain platform::Exception with the original message after the
        // prefix; exceptions of unrelated types pass through unchanged.
        throw platform::Exception(QStringLiteral("Se produjo un error durante la exportación: ") + error.message());
    }
}
