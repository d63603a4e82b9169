// Exporting contract rows already in a client dataset to a workbook through the data
// module's exporter, against python3-xlsxwriter in constant-memory mode and a bare
// libxlsxwriter loop (the ceiling) writing the same cells, formats, widths and header.
// Prints rows/s, the memory the writing added at its peak and the file size of each, at
// 10,000 and 100,000 rows, and checks that the three workbooks hold the same cells.

#include "PeakMemory.h"
#include "BenchSupport.h"
#include "platform/excel/WorkbookReader.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/WorkbookWriter.h"
#include "platform/format/DateTime.h"
#include "reports/ExcelExporter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench_support::PeakMemory;

// The exporter and both peers repeat their workbook this many times for each row count, so none of
// them has more tries than another at a good figure.
const int kRounds = bench_support::rounds(3);

// --- the rows ---------------------------------------------------------------------------

enum class Kind { Number, Text, Date };

// One entry drives every writer: fill() makes the dataset field from name, type, size and label,
// while the peers take header, formats and widths from the same entry. contractRow() returns its
// values by position, so adding, removing or moving a column means changing both places together.
struct ColumnSpec {
    const char* name;
    platform::FieldType type;
    int size;
    const char16_t* label;
    // Decides how prepare() converts the value and which write call the peers use. It is coarser
    // than the field type: SmallInt, Integer and Float columns are all Number.
    Kind kind;
    // What the exporter is expected to give the column, in Excel's notation.
    const char* excelFormat;
    // What it gives an amount of that column that shows no decimals; none: excelFormat.
    const char* wholeFormat = nullptr;
};

// The visible fields of the contracts export, in its column order.
const std::array<ColumnSpec, 24> kColumns = {{
    {"cod_empl", platform::FieldType::Float, 0, u"Identificación", Kind::Number, "0"},
    {"nro_cont", platform::FieldType::String, 12, u"Nro.Contrato", Kind::Text, "@"},
    {"nom_empl", platform::FieldType::String, 25, u"Nombres", Kind::Text, "@"},
    {"ape_empl", platform::FieldType::String, 40, u"Apellidos", Kind::Text, "@"},
    {"tip_cont", platform::FieldType::String, 1, u"Tipo Contrato", Kind::Text, "@"},
    {"cod_carg", platform::FieldType::String, 6, u"Cod Cargo", Kind::Text, "@"},
    {"nom_carg", platform::FieldType::String, 40, u"Nombre Cargo", Kind::Text, "@"},
    {"cod_esca", platform::FieldType::String, 5, u"Codigo Estado Cargo", Kind::Text, "@"},
    {"DtfNmbCodEsca", platform::FieldType::String, 40, u"Nombre Estado Cargo", Kind::Text, "@"},
    {"cod_ccos", platform::FieldType::SmallInt, 0, u"Codigo Centro Costo", Kind::Number, "0"},
    {"nom_ccos", platform::FieldType::String, 90, u"Nombre Centro Costo", Kind::Text, "@"},
    {"cod_mdej", platform::FieldType::String, 5, u"Codigo Motivo Dejación", Kind::Text, "@"},
    {"DtfNmbMotDeja", platform::FieldType::String, 40, u"Nombre Motivo Dejación", Kind::Text, "@"},
    {"fec_cont", platform::FieldType::DateTime, 0, u"Fecha Contrato", Kind::Date, "dd/mm/yyyy"},
    {"fec_ingr", platform::FieldType::DateTime, 0, u"Fecha Ingreso", Kind::Date, "dd/mm/yyyy"},
    {"fec_venc", platform::FieldType::DateTime, 0, u"Fecha vencimiento", Kind::Date, "dd/mm/yyyy"},
    {"rmt_nive", platform::FieldType::Integer, 0, u"Secuencial Dependencia", Kind::Number, "0"},
    {"cod_nive", platform::FieldType::SmallInt, 0, u"Codigo Dependencia", Kind::Number, "0"},
    {"nom_nive", platform::FieldType::String, 90, u"Nombre Dependencia", Kind::Text, "@"},
    {"RMT_PLAN", platform::FieldType::Integer, 0, u"Id Planta", Kind::Number, "0"},
    {"sue_basi", platform::FieldType::Float, 0, u"Sueldo Básico", Kind::Number, "#,###.####", "#,###"},
    {"ind_sind", platform::FieldType::String, 1, u"Indicador Sindicalizado", Kind::Text, "@"},
    {"obs_erva", platform::FieldType::String, 120, u"Observaciones ", Kind::Text, "@"},
    {"ind_acti", platform::FieldType::String, 1, u"Indicador de Actividad", Kind::Text, "@"},
}};

// Picks a value by row, starting over at the end of the list; row must not be negative. With seven
// surnames and stride 3, row 5 gives 15 % 7 = 1, the second surname. As eight first names and
// seven surnames go round at different lengths, a pair of them comes back after 56 rows.
template <std::size_t size>
const char16_t* pick(const std::array<const char16_t*, size>& values, int row, int stride = 1)
{
    return values[static_cast<std::size_t>(row * stride) % size];
}

// A contract row; NULL where a contract has no value.
std::vector<platform::Variant> contractRow(int row)
{
    // The lists are static because this function runs once per row, up to 100,000 times for each
    // caller.
    static const std::array<const char16_t*, 8> names = {u"José Luis", u"María Fernanda", u"Andrés", u"Lucía",
                                                         u"Íñigo", u"Ángela", u"Martín", u"Sofía Inés"};
    static const std::array<const char16_t*, 7> surnames = {u"Pérez Gómez", u"Núñez Ortiz", u"García Muñoz",
                                                            u"Rodríguez Peña", u"López Cañas", u"Martínez Ibáñez",
                                                            u"Sánchez Ríos"};
    static const std::array<const char16_t*, 5> titles = {u"Analista de Nómina", u"Auxiliar Administrativo",
                                                          u"Jefe de Compras", u"Técnico de Mantenimiento",
                                                          u"Coordinadora de Formación"};
    static const std::array<const char16_t*, 3> states = {u"Ocupado", u"Vacante temporal", u"En encargo"};
    static const std::array<const char16_t*, 4> centres = {u"Gerencia General y Dirección Ejecutiva",
                                                           u"Recursos Humanos - Sede Principal",
                                                           u"Producción, Planta Norte", u"Logística y Almacén"};
    static const std::array<const char16_t*, 3> reasons = {u"Renuncia voluntaria", u"Terminación de contrato",
                                                           u"Jubilación"};
    // Dates are counted in days, so adding to one moves it by whole days. The start runs over 3000
    // days: row 2999 has the last of them and row 3000 is at 1 January 2015 again.
    const double start = platform::encodeDate(2015, 1, 1) + row % 3000;
    // Every fifth contract has ended: it gets a reason code and name and is marked inactive, while
    // the others have NULL in both reason columns. Row 10, for example, gets M1 with the second
    // reason, since the code and the name both go by row % 3.
    const bool left = row % 5 == 0;
    using platform::Variant;
    // The values stand in the order of kColumns, and nothing but that position ties a value to its
    // column. They depend on the row number alone, which is why fill() and prepare() can each call
    // this function and still end up with the same cells.
    return {
        Variant(1000000.0 + row * 7),
        Variant(QStringLiteral("C-%1").arg(row, 7, 10, QLatin1Char('0'))),
        Variant(QString::fromUtf16(pick(names, row))),
        Variant(QString::fromUtf16(pick(surnames, row, 3))),
        Variant(QString::fromUtf16(pick(std::array<const char16_t*, 3>{u"F", u"I", u"O"}, row))),
        Variant(QStringLiteral("C%1").arg(row % 400, 3, 10, QLatin1Char('0'))),
        Variant(QString::fromUtf16(pick(titles, row))),
        Variant(QStringLiteral("E%1").arg(row % 3)),
        Variant(QString::fromUtf16(pick(states, row))),
        Variant(static_cast<qint16>(row % 50 + 1)),
        Variant(QString::fromUtf16(pick(centres, row))),
        left ? Variant(QStringLiteral("M%1").arg(row % 3)) : Variant::null(),
        left ? Variant(QString::fromUtf16(pick(reasons, row))) : Variant::null(),
        Variant::fromDate(start - 15),
        Variant::fromDate(start),
        row % 3 == 0 ? Variant::null() : Variant::fromDate(start + 365),
        Variant(static_cast<qint32>(row % 900 + 100)),
        Variant(static_cast<qint16>(row % 40 + 1)),
        Variant(QStringLiteral("Dependencia %1 - Región Andina").arg(row % 40 + 1)),
        Variant(static_cast<qint32>(row + 1)),
        Variant(1300000.0 + (row % 977) * 1250.25),
        Variant(QString::fromUtf16(row % 4 == 0 ? u"S" : u"N")),
        row % 2 == 0 ? Variant(QStringLiteral("Contrato renovado según acta %1 del comité.").arg(row))
                     : Variant::null(),
        Variant(QString::fromUtf16(left ? u"N" : u"S")),
    };
}

// Gives the dataset its fields and then its rows. The packet lists the same fields in the same
// order, and its cells run row after row without separators, so each row has to add exactly one
// value per column, NULL included.
void fill(platform::ClientDataSet& dataSet, int rows)
{
    // The peers write their sheet as "VarseL - QryLisContr", which ends in this name. The sheet
    // name goes into the digest, so a change here has to be made in both peers as well.
    dataSet.setObjectName(QStringLiteral("QryLisContr"));
    platform::DataPacket packet;
    for (const ColumnSpec& column : kColumns) {
        platform::Field& field = dataSet.addField(QString::fromLatin1(column.name), column.type, column.size);
        field.setDisplayLabel(QString::fromUtf16(column.label));
        packet.fields.push_back({QString::fromLatin1(column.name), column.type, column.size});
    }
    // The amount column is the one with a display format of its own. The peers write the Excel
    // forms expected from it, "#,###.####" and "#,###" for whole amounts, so this text and those
    // two in kColumns belong together.
    dataSet.fieldByName(QStringLiteral("sue_basi")).setDisplayFormat(QStringLiteral("#,.####"));
    // At 100,000 rows this is 2,400,000 cells; reserving them keeps the vector from moving its
    // contents again and again as it grows.
    packet.cells.reserve(static_cast<std::size_t>(rows) * kColumns.size());
    for (int row = 0; row < rows; ++row) {
        // The temporary vector lives until the loop ends, and the reference is not const, so each
        // value can be moved into the packet instead of copied.
        for (platform::Variant& value : contractRow(row))
            packet.cells.push_back(std::move(value));
    }
    dataSet.setData(packet);
}

// --- measuring ----------------------------------------------------------------------------

struct Figures : bench_support::RoundFigures {
    // Set in main() from the workbook left by the last round; the rounds themselves add just times
    // and peaks.
    qint64 fileBytes = 0;
    QByteArray cellsDigest;
};

// What a person sees in the sheet, as one digest: every cell's place, type, value and format.
QByteArray cellsDigest(const QString& fileName)
{
    const test_support::WorkbookReader workbook(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The sheet names go in first, so workbooks with equal cells but differently named sheets get
    // different digests. Column widths, the frozen header and the filter are not part of it.
    hash.addData(workbook.sheetNames().join(u'|').toUtf8());
    workbook.forEachCell([&](const test_support::WorkbookCell& cell) {
        // Seventeen significant digits tell any two different doubles apart, so a number that is
        // off in its last bit already changes the digest.
        hash.addData(QStringLiteral("%1|%2|%3|%4|%5|%6\n")
                         .arg(cell.reference)
                         .arg(static_cast<int>(cell.type))
                         .arg(cell.number, 0, 'g', 17)
                         .arg(cell.text, cell.formatCode)
                         .arg(cell.bold ? 1 : 0)
                         .toUtf8());
    });
    // Sixteen hexadecimal digits, 64 bits of the hash, fit on the result line. main() compares
    // this shortened form too, not the whole hash.
    return hash.result().toHex().left(16);
}

// --- the exporter -------------------------------------------------------------------------

// The desktop's opener, as the exporter starts it for every workbook: a script that notes
// which workbook it was handed.
class WorkbookCatcher {
public:
    // The exporter picks its own file name, so the benchmark learns it from here: the script
    // stores its first argument in the log file, and shown() reads it back. The variable is set
    // for the whole process, so one catcher at a time can be in use.
    WorkbookCatcher()
    {
        QFile script(folder_.filePath(QStringLiteral("abrir")));
        script.open(QIODevice::WriteOnly);
        // arg() fills in %1, the path of the log, and leaves the shell's %s as it is. The shell's
        // printf adds no line end, so the file holds the bare workbook name and can be used as a
        // path without trimming.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(log()).toUtf8());
        // Closing writes out the buffered text, and has to come before the script is run: Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        // A newly created file has no execute permission, and without it the script could not be
        // started by its path.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VARSEL_OPENER", script.fileName().toLocal8Bit());
    }
    // The variable is removed before folder_ is destroyed, so it does not go on naming a script
    // that has been deleted.
    ~WorkbookCatcher() { qunsetenv("VARSEL_OPENER"); }
    WorkbookCatcher(const WorkbookCatcher&) = delete;
    WorkbookCatcher& operator=(const WorkbookCatcher&) = delete;

    // The workbook shown last; empty before the first.
    QString shown() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString log() const { return folder_.filePath(QStringLiteral("mostrado")); }

    // Holds the script and the log, and deletes both with the catcher. The exported workbook is
    // not put here by this class, which is why exportThroughTheComponent() removes or moves it
    // itself.
    QTemporaryDir folder_;
};

// Runs the same export kRounds times with one exporter object and moves the last workbook to
// keptAs, where main() measures and digests it.
Figures exportThroughTheComponent(platform::ClientDataSet& contracts, const QString& keptAs)
{
    TscExcelExport exporter;
    exporter.SetDataset(&contracts);
    // Names the columns in the order of kColumns, the order in which the peers write theirs; a
    // cell's place is part of the digest.
    for (const ColumnSpec& column : kColumns)
        exporter.FieldNames() << QString::fromLatin1(column.name);
    exporter.Title = QStringLiteral("Contratos");
    exporter.Company = QStringLiteral("Compañía Demo S.A.");
    WorkbookCatcher catcher;
    Figures figures;
    for (int round = 0; round < kRounds; ++round) {
        // Deletes the previous round's workbook before the clock starts, so the clean-up is not
        // timed and the files do not pile up. In the first round nothing has been shown yet and
        // there is nothing to delete.
        if (const QString shown = catcher.shown(); !shown.isEmpty())
            QFile::remove(shown);
        // A new meter for each round, made after the clean-up and just before the clock, so that
        // the dataset filled earlier is not what it reports as added.
        const PeakMemory peak;
        QElapsedTimer clock;
        clock.start();
        exporter.ExportDataset();
        figures.add(static_cast<double>(clock.nsecsElapsed()) / 1e9, peak.megabytes());
    }
    // QFile::rename does not overwrite an existing file, and main() passes the same name for each
    // row count, so the workbook of the smaller run has to go first.
    QFile::remove(keptAs);
    QFile::rename(catcher.shown(), keptAs);
    return figures;
}

// --- the peers: the same cells, prepared beforehand --------------------------------------

struct PreparedCells {
    // Per cell: its kind (NULL cells are std::nullopt) and the value; texts in UTF-8,
    // one after the other in `texts`.
    struct Cell {
        std::optional<Kind> kind;
        double number = 0;
        // An offset and not a pointer, because `texts` may move its buffer while prepare() is
        // still appending to it. It has a meaning just for Text cells.
        std::size_t textOffset = 0;
        // An amount without decimals, shown with its column's whole format.
        bool whole = false;
    };
    // Row after row, one entry per column, so cell (row, column) is at row * 24 + column. Both
    // peers rely on this and walk the vector with a single running index.
    std::vector<Cell> cells;
    std::string texts;
    int rows = 0;
};

// Does the conversions once, ahead of the peers' timings: text to UTF-8, dates to Excel serial
// numbers, and the choice between an amount's two formats. What is timed afterwards is the writing
// of ready cells.
PreparedCells prepare(int rows)
{
    PreparedCells prepared;
    prepared.rows = rows;
    prepared.cells.reserve(static_cast<std::size_t>(rows) * kColumns.size());
    for (int row = 0; row < rows; ++row) {
        const std::vector<platform::Variant> values = contractRow(row);
        for (std::size_t column = 0; column < kColumns.size(); ++column) {
            PreparedCells::Cell cell;
            const platform::Variant& value = values[column];
            if (!value.isNull()) {
                cell.kind = kColumns[column].kind;
                if (cell.kind == Kind::Text) {
                    // The offset is taken before the text is added. In row 0 the contract number
                    // "C-0000000" starts at 0 and takes nine bytes and its terminator, so the
                    // first name starts at 10.
                    cell.textOffset = prepared.texts.size();
                    prepared.texts += value.toString().toStdString();
                    // The peers read each text as a C string starting at its offset; without this
                    // zero it would run on into the texts that follow.
                    prepared.texts += '\0';
                } else {
                    cell.number = cell.kind == Kind::Date ? platform::excel::excelSerial(value.toDate())
                                                          : value.toDouble();
                    // The column shows four decimals at most: an amount is whole when its
                    // rounding to them leaves no fraction.
                    cell.whole = kColumns[column].wholeFormat != nullptr
                              && std::fmod(std::round(cell.number * 1e4), 1e4) == 0.0;
                }
            }
            // NULL cells are added too, with an empty kind; skipping them would shift every later
            // cell to a wrong column.
            prepared.cells.push_back(cell);
        }
    }
    return prepared;
}

// Columns of text fields wider than 30 characters, with their widths.
std::vector<std::pair<int, int>> columnWidths()
{
    std::vector<std::pair<int, int>> widths;
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        // The width is the field size plus one: a 40-character field gets 41, while the 25 of
        // nom_empl makes 26 and leaves that column at the default width.
        if (kColumns[column].type == platform::FieldType::String && kColumns[column].size + 1 > 30)
            widths.emplace_back(static_cast<int>(column), kColumns[column].size + 1);
    }
    return widths;
}

// Times the whole life of the workbook, from creation to closing, as the exporter and the Python
// peer are timed. The file of the last round stays for main() to examine.
Figures writeWithBareLibrary(const PreparedCells& prepared, const QString& fileName)
{
    Figures figures;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(fileName);
        const PeakMemory peak;
        QElapsedTimer clock;
        clock.start();
        lxw_workbook_options options{};
        // In this mode the library keeps just the current row in memory and writes it out when a
        // later one begins, so cells have to be written in row order, as the loops below do.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(fileName.toLocal8Bit().constData(), &options);
        // The properties hold plain pointers into these two arrays, so the arrays have to stay
        // alive until workbook_set_properties has been called.
        QByteArray title = QByteArrayLiteral("Contratos");
        QByteArray company = QStringLiteral("Compañía Demo S.A.").toUtf8();
        lxw_doc_properties properties{};
        properties.title = title.data();
        properties.company = company.data();
        workbook_set_properties(workbook, &properties);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "VarseL - QryLisContr");
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        // One format per distinct code: libxlsxwriter looks a duplicate up again for every cell.
        std::map<std::string, lxw_format*> byCode;
        // The map compares the text of the code, not its address. The reference points into the
        // map: a code met for the first time yields a null pointer there, which is then replaced
        // by the new format and found again by later columns.
        const auto formatOf = [&](const char* code) {
            lxw_format*& format = byCode[code];
            if (!format) {
                format = workbook_add_format(workbook);
                format_set_num_format(format, code);
            }
            return format;
        };
        std::vector<lxw_format*> formats;
        // Runs parallel to `formats`, with null for columns that have no whole format. Such an
        // entry is not used, because prepare() marks a cell whole just where the column has one.
        std::vector<lxw_format*> wholeFormats;
        for (const ColumnSpec& column : kColumns) {
            formats.push_back(formatOf(column.excelFormat));
            wholeFormats.push_back(column.wholeFormat ? formatOf(column.wholeFormat) : nullptr);
        }
        for (const auto& [column, width] : columnWidths())
            worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
        worksheet_freeze_panes(sheet, 1, 0);
        // Rows count from 0 and the header is row 0, so the last data row is the row count itself:
        // 10,000 rows make the range run from row 0 to row 10,000.
        worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(prepared.rows), kColumns.size() - 1);
        for (std::size_t column = 0; column < kColumns.size(); ++column)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                   QString::fromUtf16(kColumns[column].label).toUtf8().constData(), bold);
        std::size_t index = 0;
        for (int row = 1; row <= prepared.rows; ++row) {
            for (std::size_t column = 0; column < kColumns.size(); ++column, ++index) {
                const PreparedCells::Cell& cell = prepared.cells[index];
                const auto r = static_cast<lxw_row_t>(row);
                const auto c = static_cast<lxw_col_t>(column);
                // A NULL is still written, as a blank cell with its column's format. Leaving it
                // out would take a cell out of the sheet and so out of the digest.
                if (!cell.kind)
                    worksheet_write_blank(sheet, r, c, formats[column]);
                else if (*cell.kind == Kind::Text)
                    worksheet_write_string(sheet, r, c, prepared.texts.data() + cell.textOffset, formats[column]);
                else
                    worksheet_write_number(sheet, r, c, cell.number, cell.whole ? wholeFormats[column] : formats[column]);
            }
        }
        // Closing puts the file together and frees the workbook with its sheet and formats. It
        // belongs inside the timing, and none of those pointers may be used after it.
        workbook_close(workbook);
        figures.add(static_cast<double>(clock.nsecsElapsed()) / 1e9, peak.megabytes());
    }
    return figures;
}

// Takes the JSON file and the workbook to write as its two arguments, and prints one JSON object
// with its time and peak. The data is loaded before the meter and the clock start, so neither
// Python's start nor the parsing counts. A whole amount arrives as an object with the key 'whole',
// a NULL as None, and the type of each value selects the write call.
const char* const kPythonPeer = R"(
import json, sys, time
import xlsxwriter
from peak_memory import PeakMemory

data = json.load(open(sys.argv[1], encoding='utf-8'))
rows = data['rows']
peak = PeakMemory()
start = time.perf_counter()
workbook = xlsxwriter.Workbook(sys.argv[2], {'constant_memory': True})
workbook.set_properties({'title': 'Contratos', 'company': data['company']})
sheet = workbook.add_worksheet('VarseL - QryLisContr')
bold = workbook.add_format({'bold': True})
# One format per distinct code, as xlsxwriter looks a duplicate up again for every cell.
codes = set(data['formats']) | {code for code in data['whole_formats'] if code}
by_code = {code: workbook.add_format({'num_format': code}) for code in codes}
formats = [by_code[code] for code in data['formats']]
whole_formats = [by_code[code] if code else None for code in data['whole_formats']]
for column, width in data['widths']:
    sheet.set_column(column, column, width)
sheet.freeze_panes(1, 0)
sheet.autofilter(0, 0, len(rows), len(formats) - 1)
for column, label in enumerate(data['header']):
    sheet.write_string(0, column, label, bold)
for row, values in enumerate(rows, start=1):
    for column, value in enumerate(values):
        if value is None:
            sheet.write_blank(row, column, None, formats[column])
        elif isinstance(value, str):
            sheet.write_string(row, column, value, formats[column])
        elif isinstance(value, dict):
            sheet.write_number(row, column, value['whole'], whole_formats[column])
        else:
            sheet.write_number(row, column, value, formats[column])
workbook.close()
seconds = time.perf_counter() - start
print(json.dumps({'seconds': seconds, 'peak_kb': peak.kilobytes()}))
)";

// Hands the prepared cells to the script as a JSON file, written once and read anew by the
// interpreter started in each round. The figures are those the script measured in itself, not the
// run time of the process.
Figures writeWithPython(const PreparedCells& prepared, const QString& folder, const QString& fileName)
{
    QJsonArray rows;
    std::size_t index = 0;
    for (int row = 0; row < prepared.rows; ++row) {
        QJsonArray values;
        for (std::size_t column = 0; column < kColumns.size(); ++column, ++index) {
            const PreparedCells::Cell& cell = prepared.cells[index];
            // JSON has no place for the whole flag next to a number, so a whole amount is wrapped
            // in an object: 1305001 becomes {"whole": 1305001}, and the script picks the other
            // format for it.
            if (!cell.kind)
                values.append(QJsonValue::Null);
            else if (*cell.kind == Kind::Text)
                values.append(QString::fromUtf8(prepared.texts.data() + cell.textOffset));
            else if (cell.whole)
                values.append(QJsonObject{{QStringLiteral("whole"), cell.number}});
            else
                values.append(cell.number);
        }
        rows.append(values);
    }
    QJsonArray formats;
    QJsonArray wholeFormats;
    QJsonArray header;
    for (const ColumnSpec& column : kColumns) {
        formats.append(QString::fromLatin1(column.excelFormat));
        // A default QJsonValue is null, which keeps the list as long as the columns, so that the
        // script can index it by column number.
        wholeFormats.append(column.wholeFormat ? QJsonValue(QString::fromLatin1(column.wholeFormat)) : QJsonValue());
        header.append(QString::fromUtf16(column.label));
    }
    QJsonArray widths;
    for (const auto& [column, width] : columnWidths())
        widths.append(QJsonArray{column, width});
    const QString dataFile = folder + QStringLiteral("/rows.json");
    const QString script = folder + QStringLiteral("/peer.py");
    {
        // Both files live in this inner block so that they are closed, and their contents written
        // out, before the first Python process reads them.
        QFile data(dataFile);
        data.open(QIODevice::WriteOnly);
        data.write(QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows},
                                             {QStringLiteral("formats"), formats},
                                             {QStringLiteral("whole_formats"), wholeFormats},
                                             {QStringLiteral("header"), header},
                                             {QStringLiteral("widths"), widths},
                                             {QStringLiteral("company"), QStringLiteral("Compañía Demo S.A.")}})
                       .toJson(QJsonDocument::Compact));
        QFile peer(script);
        peer.open(QIODevice::WriteOnly);
        peer.write(kPythonPeer);
    }
    Figures figures;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(fileName);
        QProcess python;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the script, which lies in the temporary folder, import peak_memory from the
        // benchmark's source directory. The rest of the environment is passed on unchanged.
        environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(BENCH_SOURCE_DIR));
        python.setProcessEnvironment(environment);
        python.start(QStringLiteral("/usr/bin/python3"), {script, dataFile, fileName});
        // Waits without a limit; the default of 30 seconds could end the wait while a large
        // workbook is still being written.
        python.waitForFinished(-1);
        // Without the peer's figures there is no ratio to print and no third workbook to compare,
        // so the benchmark ends here with what Python reported.
        if (python.exitCode() != 0) {
            std::fprintf(stderr, "python3-xlsxwriter peer failed: %s\n", python.readAllStandardError().constData());
            std::exit(1);
        }
        const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        figures.add(result.value(QStringLiteral("seconds")).toDouble(),
                    result.value(QStringLiteral("peak_kb")).toDouble() / 1024.0);
    }
    return figures;
}

// The rate follows from the time: 10,000 rows in 0.5 s print as 20,000 rows/s. File sizes are in
// units of 1024 * 1024 bytes.
void print(const char* name, int rows, const Figures& figures)
{
    std::printf("  %-34s %10.0f rows/s (%.3f s)  peak %6.1f MB  file %6.2f MB\n", name, rows / figures.seconds,
                figures.seconds, figures.peakMegabytes, static_cast<double>(figures.fileBytes) / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // A suite root of its own: no Office version key of the machine's user narrows the limits.
    QTemporaryDir suiteRoot;
    // Has to be set before the first export, the warm-up included, for the exporter to run under
    // the empty root.
    qputenv("VARSEL_ROOT", suiteRoot.path().toLocal8Bit());
    QTemporaryDir folder;

    // The first export of a process sets up what every later one finds ready (the busy
    // window's fonts, the library's tables); it is not what a rate or a peak should show.
    {
        // Goes through the same function as the measured exports, with 100 rows, and its figures
        // are dropped.
        platform::ClientDataSet warmUp;
        fill(warmUp, 100);
        exportThroughTheComponent(warmUp, folder.filePath(QStringLiteral("calentamiento.xlsx")));
    }

    bool same = true;
    std::vector<double> componentPeaks;
    const std::vector<int> rowCounts = bench_support::quick() ? std::vector<int>{300} : std::vector<int>{10000, 100000};
    for (const int rows : rowCounts) {
        platform::ClientDataSet contracts;
        fill(contracts, rows);
        const QString componentFile = folder.filePath(QStringLiteral("componente.xlsx"));
        Figures component = exportThroughTheComponent(contracts, componentFile);

        // The peers share one set of prepared cells, made before either is timed.
        const PreparedCells prepared = prepare(rows);
        const QString bareFile = folder.filePath(QStringLiteral("libxlsxwriter.xlsx"));
        Figures bare = writeWithBareLibrary(prepared, bareFile);
        const QString pythonFile = folder.filePath(QStringLiteral("python.xlsx"));
        Figures python = writeWithPython(prepared, folder.path(), pythonFile);

        // The pairs hold pointers, so size and digest land in the three Figures above and not in
        // copies. This runs after all the writing, which keeps the reading of the workbooks out of
        // the times and peaks.
        for (auto [figures, file] : {std::pair{&component, componentFile}, std::pair{&bare, bareFile},
                                     std::pair{&python, pythonFile}}) {
            figures->fileBytes = QFileInfo(file).size();
            figures->cellsDigest = cellsDigest(file);
        }
        const bool sameCells = component.cellsDigest == bare.cellsDigest && component.cellsDigest == python.cellsDigest;
        // One difference at either row count keeps this false to the end, yet the run goes on and
        // prints the figures of the remaining sizes.
        same = same && sameCells;
        componentPeaks.push_back(component.peakMegabytes);

        std::printf("contracts export, %d rows x %zu columns (best of %d; peak = memory added while writing)\n", rows,
                    kColumns.size(), kRounds);
        print("exporter (scExcelExport1):", rows, component);
        print("python3-xlsxwriter, constant memory:", rows, python);
        print("bare libxlsxwriter loop (ceiling):", rows, bare);
        // For equal row counts the ratio of rates is the inverse ratio of times: 1.6 s for Python
        // against 0.5 s for the exporter gives 3.20. The next line divides the other way round,
        // exporter time by loop time, so there a smaller number is better.
        std::printf("  ratio exporter / python rate:       %10.2f (goal >= 3)\n", python.seconds / component.seconds);
        std::printf("  ratio exporter / bare loop time:    %10.2f (goal <= 1.3)\n", component.seconds / bare.seconds);
        std::printf("  exporter peak memory:               %10.1f MB (goal < 50)\n", component.peakMegabytes);
        std::printf("  same cells in the three workbooks:  %10s (%s %s %s)\n", sameCells ? "yes" : "NO",
                    component.cellsDigest.constData(), python.cellsDigest.constData(), bare.cellsDigest.constData());
    }
    // Quick mode runs a single row count, so there is no second peak to compare with.
    if (componentPeaks.size() > 1)
        std::printf("exporter peak memory at 10,000 and 100,000 rows: %.1f MB, %.1f MB (goal: the same)\n",
                    componentPeaks[0], componentPeaks[1]);
    // The exit code reports just whether the workbooks agree; a missed goal for speed or memory
    // shows in the printed lines and does not fail the run.
    return same ? 0 : 1;
}
