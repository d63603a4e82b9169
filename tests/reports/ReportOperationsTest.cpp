// The data module's printing and export operations as Accept runs them, on the real
// in-process server and the demo database: the default orderings, the report variables,
// the closed query afterwards, and the workbook each export writes, read back cell by cell.

#include "StartedForm.h"

#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"

#include "controls/StripedGrid.h"
#include "platform/app/Application.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/excel/WorkbookReader.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

using platform::Application;
using platform::ClientDataSet;
using test_support::DatabaseFile;
using test_support::ScriptedDialogs;
using test_support::WorkbookCell;
using test_support::WorkbookReader;

namespace {

// The two staff names end in a blank that is part of the text passed to chooseReport; exportReport
// trims it off before building a file name.
const QString kPlanta = QStringLiteral("Planta de Personal ");
const QString kPpalPlanta = QStringLiteral("Informe General Planta ");
const QString kContratos = QStringLiteral("Contratos");
const QString kEncargos = QStringLiteral("Encargos");

// "A" for the first column, "AA" after "Z".
QString columnName(int index)
{
    QString name;
    // There is no zero digit, so one is taken off before each division. Index 25 gives rest 26,
    // then Z and stop; index 26 gives rest 27, then A with 1 left over, then A again: AA. Index
    // -1, from a failed indexOf, gives an empty name.
    for (int rest = index + 1; rest > 0; rest = (rest - 1) / 26)
        name.prepend(QChar(u'A' + (rest - 1) % 26));
    return name;
}

// Both staff reports share QryLisPlanta, and so does any name not matched above it. Whatever one
// staff report does to that query's fields is met by the other on the same form.
ClientDataSet& queryOf(const TDtmPsLista& module, const QString& report)
{
    if (report == kContratos)
        return *module.QryLisContr;
    if (report == kEncargos)
        return *module.QryLisEncar;
    return *module.QryLisPlanta;
}

QStringList fieldNames(const ClientDataSet& query)
{
    QStringList names;
    for (const platform::Field* field : query.fields())
        names << field->fieldName();
    return names;
}

// In name order: which fields show, wherever they are.
QStringList visibleFieldNames(const ClientDataSet& query)
{
    QStringList names;
    for (const platform::Field* field : query.fields()) {
        if (field->visible())
            names << field->fieldName();
    }
    // An export may move fields, so sorting lets a before-and-after comparison fail on a changed
    // visibility alone and not on a changed position.
    names.sort();
    return names;
}

// What the preview showed, read from the report's query while the preview is open.
struct Printed {
    QString commandText;
    // The key field of every row in order: numbers and dates as numbers, texts as texts.
    std::vector<double> keys;
    // The key field's type decides which list is filled and the other stays empty. A test can
    // therefore add both sizes and check both for order, since an empty list counts as sorted.
    std::vector<QString> texts;
};

class ReportOperations : public ReportFormSuite {
protected:
    // The base set-up has to run first, because the statements below work on server_ and its
    // database. The changed row is then seen by all the tests of this suite.
    static void SetUpTestSuite()
    {
        ReportFormSuite::SetUpTestSuite();
        // Duties longer than a cell takes, on the position printed first by identification.
        const auto first = query(QStringLiteral("SELECT MIN(COD_EMPL) FROM AC_PLANT WHERE COD_EMPR = 1 AND COD_EMPL > 0"));
        longDutiesEmployee_ = first.at(0).at(0).toDouble();
        // The stored text is 30000 letters d and a closing Z, 30001 characters in all, so a cell
        // holding just the d's shows that the last character was cut. The identification is
        // written with format 'f' and no decimals because the default number format could turn a
        // long one into an exponent.
        DatabaseFile::execute(server_->databasePath(),
                              QStringLiteral("UPDATE AC_PLANT SET FUN_CARG = '%1' || 'Z' WHERE COD_EMPR = 1 AND COD_EMPL = %2")
                                  .arg(QString(30000, u'd'), QString::number(longDutiesEmployee_, 'f', 0)));
    }

    // Accept for the report with the selection's criteria: the preview is answered after
    // reading what it shows, and the workbook, when asked for, is saved to workbookPath.
    static Printed print(const StartedForm& started, const QString& report, const QString& criteria,
                         const QString& keyField, const QString& workbookPath = QString())
    {
        // The answers must be queued before accept, which is what opens the dialogs: first the
        // preview, then the file name if there is one.
        ScriptedDialogs dialogs;
        started.chooseReport(report);
        // Set in both directions, because one form may serve several calls and would otherwise
        // keep the tick of the previous one.
        started.control<QCheckBox>("chkReportes").setChecked(!workbookPath.isEmpty());
        started.select(criteria);
        Printed printed;
        // The rows have to be read inside this answer, as the query is closed by the time accept
        // returns. The captured references stay valid because accept runs the answer before print
        // ends.
        dialogs.answerExec([&](QDialog&) {
            ClientDataSet& rows = queryOf(started.module(), report);
            printed.commandText = rows.commandText();
            // The preview's own query is walked, not a copy, so the cursor is left past the last
            // row when the dialog is answered.
            for (rows.first(); !rows.eof(); rows.next()) {
                const platform::Field& key = rows.fieldByName(keyField);
                if (key.dataType() == platform::FieldType::String)
                    printed.texts.push_back(key.asString());
                else
                    printed.keys.push_back(key.asFloat());
            }
            return int(QDialog::Rejected);
        });
        if (!workbookPath.isEmpty())
            dialogs.answerFile(workbookPath);
        started.accept();
        EXPECT_EQ(started.errors(), QStringList());
        EXPECT_FALSE(queryOf(started.module(), report).active()) << "the report closes its query";
        return printed;
    }

    struct Exported {
        Printed printed;
        QString path;
    };
    // Accept with the export ticked; the workbook is saved in the suite's own folder.
    Exported exportReport(const StartedForm& started, const QString& report, const QString& key)
    {
        Exported exported;
        // The counter rises before use, so several exports in one test never share a file: a first
        // export of contracts is Contratos1.xlsx and a staff export after it is Planta de
        // Personal2.xlsx.
        exported.path = workbooks_.filePath(report.trimmed() + QString::number(++exports_) + QStringLiteral(".xlsx"));
        // With empty criteria the selection brings no ordering of its own, so the rows come in the
        // report's default order.
        exported.printed = print(started, report, QString(), key, exported.path);
        return exported;
    }

    // Static because SetUpTestSuite fills it once, before any fixture object exists.
    static inline double longDutiesEmployee_ = 0;
    // GoogleTest builds a new fixture for each test, so the folder is new each time, the numbering
    // restarts, and the workbooks go when the test ends.
    QTemporaryDir workbooks_;
    int exports_ = 0;
    // Every form here is started with this date. The period expected in the report variables is
    // the whole month around it, 01/03/2024 to 31/03/2024.
    const double march15_ = platform::encodeDate(2024, 3, 15);
};

TEST_F(ReportOperations, PrintingAddsTheReportsOrderingOnlyWhereTheSelectionHasNone)
{
    struct Case {
        QString report;
        QString criteria;
        QString key;
        QString appended; // what the print added to the selection's text
        bool descending;
    };
    // The criteria cover an ordering in capitals and one in small letters, both of which must be
    // left alone. The general staff report gets nothing added even when the selection has no
    // ordering.
    const Case cases[] = {
        {kPlanta, QString(), QStringLiteral("FEC_INGR"), QStringLiteral(" ORDER BY B.FEC_INGR DESC "), true},
        {kPlanta, QStringLiteral(" ORDER BY P.COD_EMPL"), QStringLiteral("COD_EMPL"), QString(), false},
        {kPpalPlanta, QString(), QStringLiteral("COD_EMPL"), QString(), false},
        {kContratos, QString(), QStringLiteral("cod_empl"), QStringLiteral(" ORDER BY B.COD_EMPL"), false},
        {kContratos, QStringLiteral(" order by B.NRO_CONT desc"), QStringLiteral("nro_cont"), QString(), true},
        {kEncargos, QString(), QStringLiteral("cod_empl"), QStringLiteral(" ORDER BY B.COD_EMPL"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE((each.report + each.criteria).toStdString());
        const StartedForm started(march15_);
        started.chooseReport(each.report);
        started.select(each.criteria);
        // The text is taken after a selection but before Accept. print then repeats the same
        // selection, so anything beyond this text was added by the printing.
        const QString selected = queryOf(started.module(), each.report).commandText();

        const Printed printed = print(started, each.report, each.criteria, each.key);
        // The query's text is a list of lines, each ended: the appended text ends a line.
        EXPECT_EQ(printed.commandText.left(selected.size() + each.appended.size()), selected + each.appended);
        // Whatever follows the expected text may be blanks or line ends only. Where nothing should
        // be appended, this is the check that catches an unwanted ordering.
        EXPECT_EQ(printed.commandText.mid(selected.size() + each.appended.size()).trimmed(), QString());
        // A single row would pass any ordering check, so at least two are required.
        ASSERT_GT(printed.keys.size() + printed.texts.size(), 1u);
        if (each.report != kPpalPlanta) { // which keeps the server's own order
            const std::vector<double>& keys = printed.keys;
            const std::vector<QString>& texts = printed.texts;
            // A descending list is ascending when read backwards: 5, 3, 3 becomes 3, 3, 5. Equal
            // neighbours are accepted in both directions.
            if (each.descending)
                EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()) && std::is_sorted(texts.rbegin(), texts.rend()));
            else
                EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()) && std::is_sorted(texts.begin(), texts.end()));
        }
        EXPECT_EQ(started.gridRows()->recordCount(), 0) << "the grid is empty after the preview";
    }
}

// The criteria's " Order By P.COD_EMPL" is followed by " ORDER BY B.FEC_INGR DESC ", and a
// statement with two ORDER BY clauses is refused by the database. Accept is called directly
// because print expects a run without errors.
TEST_F(ReportOperations, AnOrderingTheTestDoesNotSeeGetsASecondOneAndTheDatabaseErrorStopsThePrint)
{
    // Neither " ORDER" nor " order": the staff report's own ordering follows it.
    const StartedForm started(march15_);
    started.chooseReport(kPlanta);
    started.select(QStringLiteral(" Order By P.COD_EMPL"));
    // The selection must work and return rows on its own, so that the later error can only come
    // from what Accept adds.
    ASSERT_EQ(started.errors(), QStringList());
    ASSERT_GT(started.gridRows()->recordCount(), 0);

    // No answer is queued; the recorder is here so that the last check can show that no dialog was
    // asked for.
    ScriptedDialogs dialogs;
    started.accept();
    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(started.errors().size(), 1);
    EXPECT_TRUE(started.errors().front().startsWith(QStringLiteral("La sentencia SQL no es válida.\nDetalle: ")))
        << started.errors().front().toStdString();
    EXPECT_EQ(started.reports(), QStringList()) << "nothing is shown";
    EXPECT_FALSE(started.module().QryLisPlanta->active());
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(ReportOperations, TheTemplatesAskForTheSessionsValuesByTheirExactNames)
{
    const StartedForm started(march15_);
    // The title is typed before printing and must come back unchanged as gStTitu.
    started.form().EdtTitulo->setText(QStringLiteral("Planta a marzo"));
    print(started, kPlanta, QString(), QStringLiteral("COD_EMPL"));
    const TDtmPsLista& module = started.module();
    // An empty expected value means that the handler must decline the name. The small-letter
    // gstusuario shows that letter case counts.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("gStUsuario"), QStringLiteral("MGOMEZ")},
        {QStringLiteral("gStDateFormat"), platform::formatSettings().shortDateFormat},
        {QStringLiteral("gStTitu"), QStringLiteral("Planta a marzo")},
        {QStringLiteral("gStPerRepo"), QStringLiteral("Desde 01/03/2024 hasta 31/03/2024")},
        {QStringLiteral("gstusuario"), std::nullopt},
        {QStringLiteral("gStNomReemp"), std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        // Just one staff report was printed, yet the handlers of all four templates must give the
        // same answers.
        for (const auto& handler : {&TDtmPsLista::frxRepPlantaGetValue, &TDtmPsLista::frxRepPpalPlantaGetValue,
                                    &TDtmPsLista::frxRepContrGetValue, &TDtmPsLista::frxRepEncarGetValue}) {
            const std::optional<platform::Variant> value = (module.*handler)(name);
            // This has to stop the test on a mismatch, since the value is dereferenced below
            // whenever one is expected.
            ASSERT_EQ(value.has_value(), expected.has_value());
            if (expected) {
                EXPECT_EQ(value->toString(), *expected);
            }
        }
    }
}

TEST_F(ReportOperations, EachExportWritesTheReportsColumnsInThePrintedOrderAndRestoresTheFields)
{
    // The columns are listed in workbook order, and the key must be spelled exactly as in that
    // list, because its column letter comes from a case-sensitive indexOf.
    struct Case {
        QString report;
        QString key;
        QStringList columns;
        // The query's last fields once the export is over; none: the look-up names stay
        // next to their codes.
        QStringList lastFields;
    };
    const Case cases[] = {
        {kPlanta, QStringLiteral("COD_EMPL"),
         {"IND_ACTI", "RMT_PLAN", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_CARG", "NOM_CARG", "COD_ESCA", "DtfNmbEsca",
          "TIP_CARG", "DtfNmbTipCar", "COD_NCAR", "DtfNmbNivCarg", "COD_CCOS", "NOM_CCOS", "RMT_NIVE", "COD_NIVE",
          "NOM_NIVE", "FUN_CARG", "OBS_ERVA", "COD_RTEM", "FEC_INGR", "DtfNomRtem", "DtfApeRTem"},
         {"DtfNmbEsca", "DtfNmbTipCar", "DtfNmbNivCarg"}},
        {kPpalPlanta, QStringLiteral("COD_EMPL"),
         {"IND_ACTI", "RMT_PLAN", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_CARG", "NOM_CARG", "COD_ESCA", "DtfNmbEsca",
          "TIP_CARG", "DtfNmbTipCar", "COD_NCAR", "DtfNmbNivCarg", "COD_CCOS", "NOM_CCOS", "RMT_NIVE", "COD_NIVE",
          "NOM_NIVE", "OBS_ERVA", "SEX_EMPL", "FEC_INGR", "DtfNomEmRe", "DtfApeEmRe", "DtfIdEmRe"},
         {}},
        {kContratos, QStringLiteral("cod_empl"),
         {"cod_empl", "nro_cont", "nom_empl", "ape_empl", "tip_cont", "cod_carg", "nom_carg", "cod_esca",
          "DtfNmbCodEsca", "cod_ccos", "nom_ccos", "cod_mdej", "DtfNmbMotDeja", "fec_cont", "fec_ingr", "fec_venc",
          "rmt_nive", "cod_nive", "nom_nive", "RMT_PLAN", "sue_basi", "ind_sind", "obs_erva", "ind_acti"},
         {"DtfNmbCodEsca", "DtfNmbMotDeja"}},
        {kEncargos, QStringLiteral("cod_empl"),
         {"cod_empr", "TIP_ENCA", "DtfNmbTipEnca", "rmt_plan", "cod_empl", "nom_empl", "ape_empl", "tip_cont",
          "cod_carg", "nom_carg", "cod_esca", "DtfNmbCodEsca", "COD_EMRE", "DtfNomEmaReem", "DtfApeEmaReem", "COD_CARR",
          "DtfNomCarEmaReem", "RMT_PLAR", "fec_inic", "FEC_FINA", "IND_ESTA", "sue_basi", "SUE_BASR", "rmt_nive",
          "cod_nive", "nom_nive", "ind_acti"},
         {"DtfNomEmaReem", "DtfApeEmaReem", "DtfNomCarEmaReem", "DtfNmbCodEsca", "DtfNmbTipEnca"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.report.toStdString());
        // A new form for each report matters for the two staff reports, which share a query: the
        // first leaves its look-up names last, while the second is checked for having them next to
        // their codes.
        const StartedForm started(march15_);
        const ClientDataSet& rows = queryOf(started.module(), each.report);
        const QStringList visibleBefore = visibleFieldNames(rows);
        const Exported exported = exportReport(started, each.report, each.key);

        const WorkbookReader workbook(exported.path);
        EXPECT_EQ(workbook.sheetNames(), QStringList{QStringLiteral("VarseL - ") + rows.objectName()});
        QStringList labels;
        // Labels can still be read after the export, because the fields outlive the closing of the
        // query. Comparing whole lists checks the number of headings as well as their order.
        for (const QString& column : each.columns)
            labels << rows.fieldByName(column).displayLabel();
        EXPECT_EQ(workbook.rowTexts(1), labels);

        // The rows in the printed order: the export re-opens the query the print ordered.
        const std::map<QString, WorkbookCell> cells = workbook.cells();
        const QString keyColumn = columnName(static_cast<int>(each.columns.indexOf(each.key)));
        const std::vector<double>& keys = exported.printed.keys;
        // Row 1 holds the headings, so key number i, counted from 0, is in row i + 2. With 10 keys
        // the last is in row 11, and row 12 must have no key cell.
        EXPECT_EQ(cells.count(keyColumn + QString::number(keys.size() + 2)), 0u) << "no more rows than printed";
        for (std::size_t index = 0; index < keys.size(); ++index) {
            const QString reference = keyColumn + QString::number(index + 2);
            // A missing cell must end the test here, because at() would throw on the next line.
            ASSERT_EQ(cells.count(reference), 1u) << reference.toStdString();
            EXPECT_EQ(cells.at(reference).number, keys[index]) << reference.toStdString();
        }

        EXPECT_FALSE(rows.active());
        EXPECT_EQ(visibleFieldNames(rows), visibleBefore);
        const QStringList after = fieldNames(rows);
        if (each.lastFields.isEmpty()) {
            // A look-up field that is missing gives -1 and fails too, since the right-hand side is
            // never below 0.
            EXPECT_EQ(after.indexOf(QStringLiteral("DtfNmbEsca")), after.indexOf(QStringLiteral("COD_ESCA")) + 1);
            EXPECT_EQ(after.indexOf(QStringLiteral("DtfNmbTipCar")), after.indexOf(QStringLiteral("TIP_CARG")) + 1);
            EXPECT_EQ(after.indexOf(QStringLiteral("DtfNmbNivCarg")), after.indexOf(QStringLiteral("COD_NCAR")) + 1);
        } else {
            // Takes as many fields from the end as the case lists, so their order among themselves
            // is checked too: the last five for acting assignments.
            EXPECT_EQ(after.mid(after.size() - each.lastFields.size()), each.lastFields);
        }
    }
}

TEST_F(ReportOperations, WorkbookCellsKeepTheirTypesAndTheirLimits)
{
    // The three exports run one after another on the same form, so each also has to work after the
    // one before. The cell letters below follow the column lists of the previous test.
    const StartedForm started(march15_);
    {
        SCOPED_TRACE("contracts");
        const Exported contracts = exportReport(started, kContratos, QStringLiteral("cod_empl"));
        // The map is kept as a local because the reader is a temporary that is gone after this
        // statement; the cell references below point into this map.
        const std::map<QString, WorkbookCell> cells = WorkbookReader(contracts.path).cells();
        const WorkbookCell& identification = cells.at(QStringLiteral("A2"));
        EXPECT_EQ(identification.type, WorkbookCell::Type::Number);
        EXPECT_EQ(identification.formatCode, QStringLiteral("0"));
        const WorkbookCell& name = cells.at(QStringLiteral("C2"));
        EXPECT_EQ(name.type, WorkbookCell::Type::Text);
        EXPECT_EQ(name.formatCode, QStringLiteral("@"));
        const WorkbookCell& signedOn = cells.at(QStringLiteral("N2")); // fec_cont
        EXPECT_EQ(signedOn.type, WorkbookCell::Type::Number);
        // A date is stored as a plain number and only its format makes it read as one. Year and
        // day marks are looked for without fixing their order.
        EXPECT_TRUE(signedOn.formatCode.contains(u'y') && signedOn.formatCode.contains(u'd')) << signedOn.formatCode.toStdString();
        EXPECT_GT(signedOn.number, platform::encodeDate(1950, 1, 1));
    }
    {
        SCOPED_TRACE("staff duties");
        const Exported staff = exportReport(started, kPlanta, QStringLiteral("COD_EMPL"));
        const std::map<QString, WorkbookCell> cells = WorkbookReader(staff.path).cells();
        // The staff report is ordered by FEC_INGR, not by identification, so the employee's row
        // has to be looked up among the printed keys. Offset 0 is cell S2.
        const auto row = std::find(staff.printed.keys.begin(), staff.printed.keys.end(), longDutiesEmployee_);
        ASSERT_NE(row, staff.printed.keys.end());
        const QString reference = QStringLiteral("S%1").arg(row - staff.printed.keys.begin() + 2); // FUN_CARG
        EXPECT_EQ(cells.at(reference).text, QString(30000, u'd'));
    }
    {
        SCOPED_TRACE("acting assignments");
        const Exported assignments = exportReport(started, kEncargos, QStringLiteral("cod_empl"));
        const std::map<QString, WorkbookCell> cells = WorkbookReader(assignments.path).cells();
        std::set<QString> replacedNames;
        for (std::size_t index = 0; index < assignments.printed.keys.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "row " << index + 2);
            const QString row = QString::number(index + 2);
            const double replaced = cells.at(QStringLiteral("M") + row).number; // COD_EMRE
            // The expected name is read straight from the employee table by the code in the same
            // row, independently of the look-up fields that filled the workbook.
            const auto name = query(QStringLiteral("SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = %1")
                                        .arg(QString::number(replaced, 'f', 0)));
            ASSERT_EQ(name.size(), 1u);
            // The look-up names hold at most 20 characters. Cutting comes before trimming, so a
            // blank in the twentieth place is dropped and 19 remain.
            const auto cut = [](const QVariant& text) { return text.toString().left(20).trimmed(); };
            EXPECT_EQ(cells.at(QStringLiteral("N") + row).text, cut(name[0][0])) << row.toStdString();
            EXPECT_EQ(cells.at(QStringLiteral("O") + row).text, cut(name[0][1])) << row.toStdString();
            replacedNames.insert(cells.at(QStringLiteral("N") + row).text);
        }
        // Guards against rows that all repeat one look-up result, and against an export without
        // rows, which would skip the loop entirely.
        EXPECT_GT(replacedNames.size(), 1u) << "each row shows its own replaced employee";
    }
}

TEST_F(ReportOperations, AfterAContractsExportTheGridShowsTheLookUpNamesLast)
{
    const StartedForm started(march15_);
    exportReport(started, kContratos, QStringLiteral("cod_empl"));
    // Selecting again after the export fills the grid from the same query, whose look-up fields
    // the export left at the end. The grid must follow that order.
    started.select();
    const QAbstractItemModel& grid = *started.form().VarselDBgrid1->model();
    const int columns = grid.columnCount();
    // Keeps the two indexes counted from the end valid and leaves at least one column before them.
    ASSERT_GT(columns, 2);
    EXPECT_EQ(grid.headerData(columns - 2, Qt::Horizontal).toString(), QStringLiteral("Nombre Estado Cargo"));
    EXPECT_EQ(grid.headerData(columns - 1, Qt::Horizontal).toString(), QStringLiteral("Nombre Motivo Dejación"));
}

} // namespace
