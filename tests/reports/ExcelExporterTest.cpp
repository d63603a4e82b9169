/*
 * Exports small datasets through TscExcelExport and checks the result from the outside, by reading
 * back the file handed to an opener script. A private temporary folder and home folder hold what
 * is written, so leftovers can be found by listing workbooks. The ContractsExport fixture supplies
 * two contract rows and hooks that note the busy window's text, count scrolls and raise an error
 * on demand, while the InstalledExcel tests write version keys to the registry to choose the sheet
 * limits. Opener, folders and registry keys are state outside the exporter, so they have to be in
 * place before an export starts.
 */
#include "reports/ExcelExporter.h"

#include "forms/BusyWindow.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "platform/excel/ShownByOffice.h"
#include "platform/excel/WorkbookReader.h"
#include "platform/format/DateTime.h"
#include "platform/registry/Registry.h"
#include "platform/app/Application.h"
#include "platform/shell/KeptFiles.h"
#include "support/Failures.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include <sys/stat.h>

using platform::ClientDataSet;
using platform::FieldKind;
using platform::FieldType;
using platform::Variant;
using test_support::failureOf;
using test_support::WorkbookCell;
using test_support::WorkbookReader;

namespace {

// Workbooks are written to the temporary folder and kept in the user's documents: a
// temporary folder and a home folder of this program's own keep the user's files and the
// test programs that run at the same time out of the files these tests count.
class PrivateFolders : public ::testing::Environment {
public:
    // The variables are set before the first test runs, so a QTemporaryDir that a test makes later
    // lies under this temporary folder too. That is why workbooksOnDisk() also finds a workbook
    // saved to a test's own folder.
    void SetUp() override
    {
        qputenv("TMPDIR", temporary_.path().toLocal8Bit());
        qputenv("HOME", home_.path().toLocal8Bit());
        // XDG_CONFIG_HOME takes precedence over .config under HOME, so moving HOME alone would
        // leave a value from the user's session in force.
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral(".config")).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

private:
    // Both folders are created with the environment object, before SetUp() changes TMPDIR. They
    // last for the whole run, not for one test.
    QTemporaryDir temporary_;
    QTemporaryDir home_;
};
// GoogleTest takes ownership of the environment and deletes it. Registering it from a
// namespace-scope initialiser gets it in before the tests are run.
const ::testing::Environment* const privateFolders = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

// Stands in for the desktop's opener: a script that logs the workbooks it is handed and
// answers with the given exit status, as xdg-open does.
class SpreadsheetProgram {
public:
    // The opener is named by VARSEL_OPENER, so the object made last is the one in force. The
    // destructor clears the variable and doesn't bring back an earlier value.
    explicit SpreadsheetProgram(int exitStatus = 0)
    {
        const QString script = folder_.filePath(QStringLiteral("abrir"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The two-argument arg() fills both places in one pass, so a percent sign in the log's
        // path can't be taken for a place. The %s belongs to the shell's printf and is left alone.
        // The path is logged before the script exits, so an opener that answers with a failure
        // still leaves a record.
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n").arg(log(), QString::number(exitStatus)).toUtf8());
        // Closed before use, so that the whole script is on disk and the system doesn't refuse to
        // run a file still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VARSEL_OPENER", script.toLocal8Bit());
    }
    ~SpreadsheetProgram() { qunsetenv("VARSEL_OPENER"); }
    SpreadsheetProgram(const SpreadsheetProgram&) = delete;
    SpreadsheetProgram& operator=(const SpreadsheetProgram&) = delete;

    // Every workbook handed over so far, in order.
    QStringList shown() const
    {
        // The log comes into being with the first workbook handed over, so a log that can't be
        // opened counts as nothing shown.
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString log() const { return folder_.filePath(QStringLiteral("entregados.log")); }

    QTemporaryDir folder_;
};

// The text of the busy window while it is on the screen; empty when there is none.
QString busyWindowText()
{
    // Searches the live widgets instead of asking the exporter, so it gives what is up at the
    // moment of the call. A window that exists but is hidden doesn't count.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* busy = qobject_cast<TFrmEspera*>(window); busy && busy->isVisible())
            return busy->Label1->text();
    }
    return QString();
}

// The workbooks of a sheet anywhere in the temporary folder, the exporter's own included.
// Notes whether the busy window is still up when a dialog asks.
class BusyWatchingDialogs : public test_support::ScriptedDialogs {
public:
    platform::DialogAnswer answer(const platform::DialogRequest& request) override
    {
        // Noted before the scripted answer is given, so the list has one entry per question, an
        // empty one when no busy window was up.
        busyTexts << busyWindowText();
        return ScriptedDialogs::answer(request);
    }
    QStringList busyTexts;
};

// Every workbook in the temporary folder and in the user's documents, those being written included.
QStringList workbooksOnDisk()
{
    QStringList found;
    for (const QString& folder : {QDir::tempPath(), platform::shell::keptFilesFolder()}) {
        // Without QDir::Hidden, names that begin with a dot would be passed over and a leftover
        // could be missed. A folder that doesn't exist yet simply adds nothing.
        QDirIterator files(folder, {QStringLiteral("*.xlsx")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
    }
    return found;
}

double dateTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    // A day number plus a fraction of a day: 08:30 adds 8.5 / 24, about 0.354, and midnight adds
    // nothing, so a date without a time is a whole number.
    return platform::encodeDate(year, month, day) + platform::encodeTime(hour, minute, 0, 0);
}

void appendRow(ClientDataSet& dataSet, std::initializer_list<std::pair<const char*, Variant>> values)
{
    dataSet.append();
    // Fields that aren't named get no value, which is how the tests come by their blank cells: the
    // second contract has no nom_ccos, so C3 is blank.
    for (const auto& [name, value] : values)
        dataSet.fieldByName(QString::fromLatin1(name)).setValue(value);
    dataSet.post();
}

// Contract rows as the contracts report has them, in a dataset of its own.
class ContractsExport : public testing::Test {
protected:
    void SetUp() override
    {
        // The sheet's name is made from this object name, as in "VarseL - QryLisContr".
        contracts.setObjectName(QStringLiteral("QryLisContr"));
        const auto field = [this](const char* name, FieldType type, int size, const char16_t* label,
                                  FieldKind kind = FieldKind::Data) -> platform::Field& {
            platform::Field& added = contracts.addField(QString::fromLatin1(name), type, size, kind);
            if (label)
                added.setDisplayLabel(QString::fromUtf16(label));
            return added;
        };
        // Without a label the heading falls back to the field name. The field is first in the
        // dataset but last in FieldNames(), so finding it in column K shows that the columns
        // follow the list and not the dataset.
        field("ind_acti", FieldType::String, 1, nullptr);
        field("cod_empl", FieldType::Float, 0, u"Identificación");
        field("nro_cont", FieldType::String, 12, u"Nro.Contrato");
        field("nom_ccos", FieldType::String, 90, u"Nombre Centro Costo");
        field("cod_ccos", FieldType::SmallInt, 0, u"Codigo Centro Costo");
        field("fec_ingr", FieldType::DateTime, 0, u"Fecha Ingreso");
        field("sue_basi", FieldType::Float, 0, u"Sueldo Básico").setDisplayFormat(QStringLiteral("#,.####"));
        field("val_cuot", FieldType::Currency, 0, u"Valor Cuota");
        field("por_desc", FieldType::Float, 0, u"Porcentaje");
        field("DtfIdEmRe", FieldType::Float, 0, u"Identificacion de Reemplazo", FieldKind::Calculated);
        field("obs_erva", FieldType::Memo, 0, u"Observaciones ");
        // Runs when a record is calculated, also while the exporter walks the rows, and so lets a
        // test look inside an export: it can fail at a chosen employee, and it notes the busy
        // window's text at that moment. A failAtEmployee of 0, the initial value, means no
        // failure.
        contracts.onCalcFields = [this](ClientDataSet& dataSet) {
            if (failAtEmployee != 0 && dataSet.fieldByName(QStringLiteral("cod_empl")).asFloat() == failAtEmployee)
                throw platform::EConvertError(QStringLiteral("'x' no es un valor numérico válido"));
            busyTextWhileWalking = busyWindowText();
            const Variant employee = dataSet.fieldByName(QStringLiteral("cod_empl")).value();
            dataSet.fieldByName(QStringLiteral("DtfIdEmRe")).setValue(employee);
        };
        contracts.createDataSet();
        // The blanks around C-0017 are trimmed in the export, the date carries a time of day, and
        // the memo is one character longer than what is kept.
        appendRow(contracts, {{"ind_acti", u"S"},
                              {"cod_empl", 79845123.0},
                              {"nro_cont", u"  C-0017 "},
                              {"nom_ccos", u"Gerencia General"},
                              {"cod_ccos", qint16{12}},
                              {"fec_ingr", Variant::fromDate(dateTime(2023, 3, 15, 8, 30))},
                              {"sue_basi", 2500000.5},
                              {"val_cuot", Variant::currencyFromDouble(1234.5)},
                              {"por_desc", 12.345},
                              {"obs_erva", QString(30001, u'x')}});
        // The date is at midnight, and the fields left out give blank cells. Tabs and line ends
        // are trimmed like blanks, so the memo arrives as "corta".
        appendRow(contracts, {{"ind_acti", u"N"},
                              {"cod_empl", 1020304.0},
                              {"nro_cont", u"C-0018"},
                              {"fec_ingr", Variant::fromDate(dateTime(2024, 1, 2))},
                              {"obs_erva", u"\t corta \r\n"}});
        contracts.first();
        // Hooked up only after first(), so the moves made while the rows were built aren't
        // counted.
        contracts.afterScroll = [this](ClientDataSet&) { ++scrolls; };

        exporter.SetDataset(&contracts);
        exporter.FieldNames() = QStringList{
            QStringLiteral("cod_empl"), QStringLiteral("nro_cont"), QStringLiteral("nom_ccos"),
            QStringLiteral("cod_ccos"), QStringLiteral("fec_ingr"), QStringLiteral("sue_basi"),
            QStringLiteral("val_cuot"), QStringLiteral("por_desc"), QStringLiteral("DtfIdEmRe"),
            QStringLiteral("obs_erva"), QStringLiteral("ind_acti")};
        exporter.Title = QStringLiteral("Contratos");
        exporter.Company = QStringLiteral("Compañía Demo S.A.");
    }

    // Exports to the spreadsheet program and reads back what it was given.
    WorkbookReader exported()
    {
        // A test may export more than once, so the check is for exactly one more entry than before
        // and the workbook read is the last one.
        const qsizetype before = program.shown().size();
        test_support::ScriptedDialogs dialogs;
        exporter.ExportDataset();
        EXPECT_TRUE(dialogs.requests().empty()) << "a shown workbook needs no saving";
        const QStringList shown = program.shown();
        EXPECT_EQ(shown.size(), before + 1);
        // value() yields an empty path when nothing was shown, so a failed expectation above
        // doesn't turn into an access out of range.
        return WorkbookReader(shown.value(shown.size() - 1));
    }

    // GoogleTest makes a fresh fixture for each test, so the opener's log, the rows, the hooks and
    // the counters start anew.
    SpreadsheetProgram program;
    ClientDataSet contracts;
    TscExcelExport exporter;
    int scrolls = 0;
    double failAtEmployee = 0;
    QString busyTextWhileWalking;
};

TEST_F(ContractsExport, CellsAreTypedAndFormattedByTheirFields)
{
    const WorkbookReader workbook = exported();
    EXPECT_EQ(workbook.sheetNames(), QStringList{QStringLiteral("VarseL - QryLisContr")});
    EXPECT_EQ(workbook.rowTexts(1),
              (QStringList{QStringLiteral("Identificación"), QStringLiteral("Nro.Contrato"),
                           QStringLiteral("Nombre Centro Costo"), QStringLiteral("Codigo Centro Costo"),
                           QStringLiteral("Fecha Ingreso"), QStringLiteral("Sueldo Básico"),
                           QStringLiteral("Valor Cuota"), QStringLiteral("Porcentaje"), QStringLiteral("Identificacion de Reemplazo"),
                           QStringLiteral("Observaciones "), QStringLiteral("ind_acti")}));

    struct Expected {
        const char* cell;
        WorkbookCell::Type type;
        double number;
        const char16_t* text;
        const char16_t* format;
    };
    using Type = WorkbookCell::Type;
    const std::map<QString, WorkbookCell> cells = workbook.cells();
    // Column letters follow FieldNames() as SetUp() fills it, from A for cod_empl to K for
    // ind_acti, and row 2 is the first record. E3 is at midnight yet has the time format, because
    // the current record decides it for the column. The display format "#,.####" of sue_basi
    // becomes "#,###.####", while por_desc has none and gets two decimals, though its value keeps
    // the third.
    for (const Expected& expected : {
             Expected{"A2", Type::Number, 79845123, u"", u"0"},
             Expected{"B2", Type::Text, 0, u"C-0017", u"@"},
             Expected{"C2", Type::Text, 0, u"Gerencia General", u"@"},
             Expected{"D2", Type::Number, 12, u"", u"0"},
             Expected{"E2", Type::Number, dateTime(2023, 3, 15, 8, 30), u"", u"dd/mm/yyyy hh:mm:ss"},
             Expected{"F2", Type::Number, 2500000.5, u"", u"#,###.####"},
             Expected{"G2", Type::Number, 1234.5, u"", u"\"$\"#,##0.00"},
             Expected{"H2", Type::Number, 12.345, u"", u"#,##0.00"},
             Expected{"I2", Type::Number, 79845123, u"", u"0"},
             Expected{"K2", Type::Text, 0, u"S", u"@"},
             Expected{"A3", Type::Number, 1020304, u"", u"0"},
             Expected{"C3", Type::Blank, 0, u"", u"@"},
             Expected{"D3", Type::Blank, 0, u"", u"0"},
             Expected{"E3", Type::Number, dateTime(2024, 1, 2), u"", u"dd/mm/yyyy hh:mm:ss"},
             Expected{"F3", Type::Blank, 0, u"", u"#,###.####"},
             Expected{"J3", Type::Text, 0, u"corta", u"@"},
         }) {
        const QString reference = QString::fromLatin1(expected.cell);
        SCOPED_TRACE(reference.toStdString());
        // A blank cell must still be present in the file, because it carries a format. The
        // assertion also keeps at() below from throwing.
        ASSERT_EQ(cells.count(reference), 1U);
        const WorkbookCell& cell = cells.at(reference);
        EXPECT_EQ(cell.type, expected.type);
        // Dates are counted in days, so this tolerance is less than a tenth of a millisecond.
        EXPECT_NEAR(cell.number, expected.number, 1e-9);
        EXPECT_EQ(cell.text, QString::fromUtf16(expected.text));
        EXPECT_EQ(cell.formatCode, QString::fromUtf16(expected.format));
        EXPECT_FALSE(cell.bold);
    }
    EXPECT_TRUE(cells.at(QStringLiteral("A1")).bold);

    const QString sheet = QString::fromUtf8(workbook.part(QStringLiteral("xl/worksheets/sheet1.xml")));
    // nom_ccos is 90 characters long and gets a width of 91. The pattern leaves out the closing
    // quote, so decimals after the 91 are accepted.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<col min=\"3\" max=\"3\" width=\"91")));
    EXPECT_EQ(sheet.count(QStringLiteral("<col ")), 1) << "only the wide text column gets a width of its own";
    EXPECT_TRUE(sheet.contains(QStringLiteral("state=\"frozen\"")));
    // The filter spans the eleven columns and three rows: the heading and the two contracts.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<autoFilter ref=\"A1:K3\"/>")));
    EXPECT_TRUE(QString::fromUtf8(workbook.part(QStringLiteral("docProps/core.xml")))
                    .contains(QStringLiteral("<dc:title>Contratos</dc:title>")));
}

// The columns whose Excel format is converted from the field's own display format or from
// the settings' patterns, as the four reports have them, show in a spreadsheet program
// what the grid shows. (Numbers without a format of their own get the thousands and the
// currency's decimals there, which the grid does not show.)
TEST_F(ContractsExport, ConvertedFormatsShowInASpreadsheetProgramAsInTheGrid)
{
    ASSERT_FALSE(test_support::officeProgram().isEmpty()) << "LibreOffice is missing: run scripts/install-deps";
    // The reports' dates carry no time of day.
    contracts.first();
    contracts.edit();
    contracts.fieldByName(QStringLiteral("fec_ingr")).setValue(Variant::fromDate(dateTime(2023, 3, 15)));
    contracts.post();
    // The added amounts try the optional decimals: record 3 is whole, record 4 lies below one, and
    // record 5, 999.99999, rounds to 1000 at four decimals.
    appendRow(contracts, {{"cod_empl", 5.0}, {"cod_ccos", qint16{3}}, {"fec_ingr", Variant::fromDate(dateTime(1999, 12, 31))},
                          {"sue_basi", 2500000.0}});
    appendRow(contracts, {{"cod_empl", 123456789012.0}, {"sue_basi", 0.25}});
    appendRow(contracts, {{"cod_empl", 7.0}, {"sue_basi", 999.99999}});
    contracts.refreshCalcFields();

    const QStringList converted = {QStringLiteral("cod_empl"), QStringLiteral("cod_ccos"), QStringLiteral("fec_ingr"),
                                   QStringLiteral("sue_basi"), QStringLiteral("DtfIdEmRe")};
    std::vector<QStringList> grid;
    // Record numbers start at 1, so grid[0] is record 1, which lands in row 2 of the sheet, under
    // the headings.
    for (int record = 1; record <= contracts.recordCount(); ++record) {
        contracts.setRecNo(record);
        QStringList texts;
        for (const QString& name : converted)
            texts << contracts.fieldByName(name).displayText();
        grid.push_back(texts);
    }
    // This replaces the fixture's list, so the letters change: sue_basi is now column D, not F.
    exporter.FieldNames() = converted;
    const std::map<QString, WorkbookCell> cells = exported().cells();
    // LibreOffice leaves out a decimal point with no decimals after it; Excel shows it, so
    // a whole amount takes the format without the optional decimals.
    EXPECT_EQ(cells.at(QStringLiteral("D2")).formatCode, QStringLiteral("#,###.####"));
    // Row 4 is record 3, exactly 2500000, and row 6 is record 5, which shows as 1,000. Neither has
    // decimals left to show, unlike the 2500000.5 in row 2, so the format is chosen cell by cell
    // after rounding.
    EXPECT_EQ(cells.at(QStringLiteral("D4")).formatCode, QStringLiteral("#,###"));
    EXPECT_EQ(cells.at(QStringLiteral("D6")).formatCode, QStringLiteral("#,###"));
    const std::vector<QStringList> shown = test_support::shownByOffice(program.shown().last());
    // The extra row is the headings. This has to stop the test on failure, since the loop below
    // indexes shown by row + 1.
    ASSERT_EQ(shown.size(), grid.size() + 1);
    for (std::size_t row = 0; row < grid.size(); ++row) {
        for (qsizetype column = 0; column < converted.size(); ++column) {
            SCOPED_TRACE(converted[column].toStdString() + " row " + std::to_string(row + 1));
            // value() gives an empty text for a column missing at the end of a row, which then
            // compares equal to a field that shows nothing.
            EXPECT_EQ(shown[row + 1].value(column), grid[row][column]);
        }
    }
}

TEST_F(ContractsExport, AMemoLongerThanACellTakesIsCutTo30000Characters)
{
    const WorkbookReader workbook = exported();
    // SetUp() stores 30001 characters, the shortest text that gets cut. The limit stays below the
    // 32767 characters Excel takes in a cell.
    EXPECT_EQ(workbook.cells().at(QStringLiteral("J2")).text, QString(30000, u'x'));
}

TEST_F(ContractsExport, DateTimeColumnsShowATimeWhenTheCurrentRowHasOne)
{
    struct Case {
        int currentRecord;
        const char16_t* format;
    };
    // Record 1 has 08:30 and record 2 midnight. The record the dataset stands on when the export
    // starts decides the format for both rows, so with record 2 current the first row shows only
    // its date, while its value keeps the time.
    for (const Case& c : {Case{1, u"dd/mm/yyyy hh:mm:ss"}, Case{2, u"dd/mm/yyyy"}}) {
        SCOPED_TRACE(testing::Message() << "record " << c.currentRecord);
        contracts.setRecNo(c.currentRecord);
        const std::map<QString, WorkbookCell> cells = exported().cells();
        EXPECT_EQ(cells.at(QStringLiteral("E2")).formatCode, QString::fromUtf16(c.format)) << c.currentRecord;
        EXPECT_EQ(cells.at(QStringLiteral("E3")).formatCode, QString::fromUtf16(c.format)) << c.currentRecord;
        EXPECT_NEAR(cells.at(QStringLiteral("E2")).number, dateTime(2023, 3, 15, 8, 30), 1e-9);
    }
}

TEST_F(ContractsExport, RowsAreReadBehindTheBusyWindowWithoutMovingTheDataset)
{
    contracts.setRecNo(2);
    // The other row is calculated again while it is written.
    contracts.refreshCalcFields();
    // setRecNo() above may have scrolled, so the count starts again here and what it holds
    // afterwards comes from the export.
    scrolls = 0;
    exported();
    // Only onCalcFields sets this text, so finding it proves that a row was calculated while the
    // window was up.
    EXPECT_EQ(busyTextWhileWalking, QStringLiteral("Exportando a Excel, espere por favor."));
    EXPECT_EQ(busyWindowText(), QString());
    EXPECT_EQ(contracts.recNo(), 2);
    EXPECT_EQ(scrolls, 0);
    EXPECT_FALSE(contracts.controlsDisabled());
}

TEST_F(ContractsExport, AnErrorWhileWritingRowsIsReportedAndEverythingComesBack)
{
    // Done while failAtEmployee is still 0, so the refresh can't raise the error itself. The error
    // is meant for the export, at the second record, when the first has already been read.
    contracts.refreshCalcFields();
    failAtEmployee = 1020304;
    EXPECT_EQ(failureOf([&] { exporter.ExportDataset(); }),
              QStringLiteral("Se produjo un error durante la exportación: 'x' no es un valor numérico válido"));
    EXPECT_FALSE(contracts.controlsDisabled());
    EXPECT_EQ(busyWindowText(), QString());
    EXPECT_TRUE(program.shown().isEmpty());
    // The unfinished workbook must be gone as well, from the temporary folder and from the
    // documents.
    EXPECT_EQ(workbooksOnDisk(), QStringList());
}

// These refusals concern what the exporter was given, not the writing of rows, and their messages
// come without the "Se produjo un error durante la exportación" that an error while writing gets
// in front.
TEST_F(ContractsExport, RefusalsAreReportedAsTheyAre)
{
    ClientDataSet empty;
    empty.addField(QStringLiteral("cod_empl"), FieldType::Float);
    empty.createDataSet();
    ClientDataSet pictures;
    pictures.addField(QStringLiteral("cod_empl"), FieldType::Float);
    pictures.addField(QStringLiteral("fot_empl"), FieldType::Blob);
    pictures.addField(QStringLiteral("obs_erva"), FieldType::Memo);
    pictures.createDataSet();
    // One row is needed here, or the export could be refused for having no rows instead of for its
    // binary field.
    appendRow(pictures, {{"cod_empl", 1.0}});

    struct Case {
        const char* name;
        ClientDataSet* dataSet;
        QStringList fields;
        const char16_t* message;
    };
    // In the binary case the memo is named before the picture, so the check has to let the memo
    // pass and go on to the next field.
    for (const Case& c : {
             Case{"no dataset", nullptr, {QStringLiteral("cod_empl")}, u"Propiedad Dataset no ha sido asignada."},
             Case{"no fields", &contracts, {}, u"Los campos a Exportar no han sido asignados."},
             Case{"no rows", &empty, {QStringLiteral("cod_empl")}, u"La consulta no contiene registros para exportar."},
             Case{"binary field",
                  &pictures,
                  {QStringLiteral("obs_erva"), QStringLiteral("fot_empl")},
                  u"La consulta tiene campos Binarios los cuales no pueden ser exportados a MS Excel.\rValide por "
                  u"favor."},
         }) {
        exporter.SetDataset(c.dataSet);
        exporter.FieldNames() = c.fields;
        EXPECT_EQ(failureOf([&] { exporter.ExportDataset(); }), QString::fromUtf16(c.message)) << c.name;
    }
    EXPECT_TRUE(program.shown().isEmpty());
    // A memo is text: it may go to Excel.
    exporter.FieldNames() = QStringList{QStringLiteral("cod_empl"), QStringLiteral("obs_erva")};
    // The exporter still has pictures as its dataset. Its Blob field is no longer in the list, so
    // this also shows that only the fields to export are checked.
    EXPECT_EQ(failureOf([&] { exporter.ExportDataset(); }), test_support::kNoError);
}

TEST_F(ContractsExport, AShownWorkbookIsKeptInTheUsersDocumentsAndTheStatusBarNamesIt)
{
    // The application object is shared by the whole process, so a note left by an earlier export
    // is cleared first.
    platform::Application::instance().setStatusNote(QString());
    auto own = std::make_unique<TscExcelExport>();
    own->SetDataset(&contracts);
    own->FieldNames() = exporter.FieldNames();
    own->Title = QStringLiteral("Contratos");
    // The stamp in the file name has whole seconds: an export begun at 10:00:05.7 may be stamped
    // 10:00:05, before its own start. The second taken off allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    own->ExportDataset();
    ASSERT_EQ(program.shown().size(), 1);
    const QFileInfo shown(program.shown()[0]);
    EXPECT_EQ(shown.path(), QDir::home().filePath(QStringLiteral("Documentos/VarseL")));
    ASSERT_TRUE(shown.fileName().startsWith(QStringLiteral("Contratos "))) << shown.fileName().toStdString();
    // completeBaseName() drops just the extension, where baseName() would stop at the first dot,
    // inside the time. mid(10) skips "Contratos" and the blank after it.
    const QDateTime stamped = QDateTime::fromString(shown.completeBaseName().mid(10), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    EXPECT_GE(stamped, before) << shown.fileName().toStdString();
    EXPECT_TRUE(shown.permissions().testFlag(QFileDevice::ReadOwner));
    EXPECT_EQ(platform::Application::instance().statusNote(),
              QStringLiteral("Libro guardado en ") + shown.absoluteFilePath());

    // It stays when the module is gone, and the next export keeps a workbook of its own.
    own.reset();
    exporter.ExportDataset();
    ASSERT_EQ(program.shown().size(), 2);
    EXPECT_TRUE(shown.exists());
    // Both exports have the same title and may fall in the same second, so the names must differ
    // even when title and stamp agree.
    EXPECT_NE(program.shown()[1], program.shown()[0]);
    // Two files in all means that no working copy is left in the temporary folder beside the kept
    // ones.
    EXPECT_EQ(workbooksOnDisk().size(), 2);
}

TEST_F(ContractsExport, AWorkbookNoProgramShowsIsKeptAndMaybeSavedWhereTheUserSaysAfterTheBusyWindow)
{
    // The opener starts and answers as xdg-open does when no program opens workbooks.
    const SpreadsheetProgram none(3);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("contratos.xlsx"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file the user chose to replace");
    old.close();
    // With this mask a new file of mode 0666 becomes 0644, readable by others whatever mask the
    // tests are run with. The mask belongs to the process, so the old one is remembered and put
    // back.
    const mode_t mask = ::umask(022);
    {
        BusyWatchingDialogs dialogs;
        // Queued beforehand, because the question comes while ExportDataset() is running and the
        // answer has to be waiting.
        dialogs.answerFile(target);
        exporter.ExportDataset();
        EXPECT_EQ(none.shown().size(), 1);
        EXPECT_EQ(dialogs.busyTexts, QStringList{QString()}) << "the busy window is gone before the dialog asks";
        EXPECT_EQ(busyWindowText(), QString());
        ASSERT_EQ(dialogs.requests().size(), 1U);
        const platform::FileDialogRequest& request = dialogs.requests()[0].fileDialog;
        EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogKind::FileSave);
        EXPECT_EQ(request.title, QStringLiteral("Guardar Como"));
        EXPECT_EQ(request.filter, QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx"));
        EXPECT_EQ(request.defaultExtension, QStringLiteral("xlsx"));
    }
    // The target held plain text before, so reading it as a workbook also proves that the older
    // file was replaced.
    const WorkbookReader workbook(target);
    EXPECT_EQ(workbook.sheetNames(), QStringList{QStringLiteral("VarseL - QryLisContr")});
    EXPECT_EQ(workbook.cells().at(QStringLiteral("B2")).text, QStringLiteral("C-0017"));
    // Others may read it as they read the user's other files; the one being written was private.
    EXPECT_TRUE(QFileInfo(target).permissions().testFlag(QFileDevice::ReadOther));
    ::umask(mask);
    // Saved elsewhere, it is not kept twice.
    EXPECT_EQ(workbooksOnDisk(), QStringList{target});
    EXPECT_EQ(platform::Application::instance().statusNote(), QStringLiteral("Libro guardado en ") + target);

    // Cancelling the dialog is no error. The workbook the opener failed on stays kept in
    // the documents; where there is no opener at all nothing was shown, and nothing stays.
    struct Case {
        const char* name;
        const char* opener;
        qsizetype kept;
    };
    for (const Case& c : {Case{"opener missing", "/no/existe/abrir", 1}, Case{"no opener", "", 0}}) {
        SCOPED_TRACE(c.name);
        qputenv("VARSEL_OPENER", c.opener);
        // Removes the workbooks of the previous step, the saved target included, so the count
        // below is of this export alone.
        for (const QString& each : workbooksOnDisk())
            QFile::remove(each);
        ASSERT_EQ(workbooksOnDisk(), QStringList());
        test_support::ScriptedDialogs dialogs;
        dialogs.queue(platform::DialogAnswer{});
        EXPECT_EQ(failureOf([&] { exporter.ExportDataset(); }), test_support::kNoError);
        EXPECT_EQ(dialogs.requests().size(), 1U);
        EXPECT_EQ(workbooksOnDisk().size(), c.kept);
    }
}

class InstalledExcel : public testing::Test {
protected:
    static QString key(const char* version)
    {
        return QStringLiteral("\\Software\\Microsoft\\Office\\%1\\Excel").arg(QString::fromLatin1(version));
    }
    // A failed assertion leaves only this function, so a key that can't be created marks the test
    // as failed but doesn't stop it.
    void install(std::initializer_list<const char*> versions)
    {
        for (const char* version : versions)
            ASSERT_TRUE(platform::Registry().createKey(key(version)));
    }
    void TearDown() override
    {
        platform::Registry registry;
        // The list covers the versions the tests install. A version added to a test belongs here
        // too, or its key stays behind and changes the limits that later tests see.
        for (const char* version : {"16.0", "15.0", "14.0", "12.0", "11.0", "10.0", "9.0", "8.0"})
            registry.deleteKey(key(version));
    }
};

TEST_F(InstalledExcel, TheNewestVersionKeySetsTheLimits)
{
    struct Case {
        std::initializer_list<const char*> keys;
        int version;
        int rows;
        int columns;
    };
    // No key at all counts as version 99, with the largest limits. Versions up to 11 have 65536
    // rows and 256 columns, and from 12 on 1048576 and 16384. The last case needs the versions
    // compared as numbers: as text, "9.0" would come after "14.0".
    for (const Case& c : {Case{{}, 99, 1048576, 16384},
                          Case{{"11.0"}, 11, 65536, 256},
                          Case{{"8.0"}, 8, 65536, 256},
                          Case{{"12.0"}, 12, 1048576, 16384},
                          Case{{"11.0", "16.0"}, 16, 1048576, 16384},
                          Case{{"9.0", "14.0", "10.0"}, 14, 1048576, 16384}}) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        install(c.keys);
        const ExcelLimits limits = installedExcelLimits();
        EXPECT_EQ(limits.version, c.version);
        EXPECT_EQ(limits.maximumRows, c.rows) << c.version;
        EXPECT_EQ(limits.maximumColumns, c.columns) << c.version;
        // Called by hand between cases, since the keys would otherwise add up: with 16.0 left from
        // the fifth case, the last one would find 16 instead of 14.
        TearDown();
    }
}

TEST_F(InstalledExcel, MoreThanExcel2003HoldsIsAnExportError)
{
    install({"11.0"});
    SpreadsheetProgram program;

    ClientDataSet rows;
    rows.setObjectName(QStringLiteral("QryLisPlanta"));
    platform::DataPacket packet;
    packet.fields.push_back({QStringLiteral("COD_EMPL"), FieldType::Float});
    // The packet keeps its cells in one flat list, so with a single field 70000 cells are 70000
    // rows, more than the 65536 that version 11 allows.
    for (int row = 0; row < 70000; ++row)
        packet.cells.emplace_back(static_cast<double>(row + 1));
    rows.setData(packet);

    ClientDataSet wide;
    wide.setObjectName(QStringLiteral("QryAncha"));
    platform::DataPacket widePacket;
    QStringList wideFields;
    // 257 fields with one cell each make a single row that is one column over the limit of 256.
    for (int column = 0; column < 257; ++column) {
        widePacket.fields.push_back({QStringLiteral("C%1").arg(column), FieldType::Float});
        widePacket.cells.emplace_back(1.0);
        wideFields << QStringLiteral("C%1").arg(column);
    }
    wide.setData(widePacket);

    struct Case {
        ClientDataSet* dataSet;
        QStringList fields;
        const char16_t* message;
    };
    for (const Case& c : {
             Case{&rows, {QStringLiteral("COD_EMPL")},
                  u"Se produjo un error durante la exportación: Se ha sobrepasado la cantidad de registros "
                  u"permitidos para la versión de Excel."},
             Case{&wide, wideFields,
                  u"Se produjo un error durante la exportación: El número máximo de columnas (256) ha sido "
                  u"alcanzado."},
         }) {
        SCOPED_TRACE(c.dataSet->objectName().toStdString());
        TscExcelExport exporter;
        exporter.SetDataset(c.dataSet);
        exporter.FieldNames() = c.fields;
        EXPECT_EQ(failureOf([&] { exporter.ExportDataset(); }), QString::fromUtf16(c.message));
        // A failed export must leave the dataset usable, with its controls enabled again,
        // whichever limit was passed.
        EXPECT_FALSE(c.dataSet->controlsDisabled());
        EXPECT_EQ(workbooksOnDisk(), QStringList());
    }
    EXPECT_TRUE(program.shown().isEmpty());

    // The same rows fit the newest Excel.
    TearDown();
    // With no version key left the largest limits apply, so the 70000 rows fit.
    TscExcelExport exporter;
    exporter.SetDataset(&rows);
    exporter.FieldNames() = QStringList{QStringLiteral("COD_EMPL")};
    exporter.ExportDataset();
    ASSERT_EQ(program.shown().size(), 1);
    int lastRow = 0;
    // The callback overwrites lastRow at each cell, so it ends with the row of the last one
    // visited: one heading and 70000 records make 70001.
    WorkbookReader(program.shown()[0]).forEachCell([&](const WorkbookCell& cell) { lastRow = cell.row; });
    EXPECT_EQ(lastRow, 70001);
}

} // namespace
