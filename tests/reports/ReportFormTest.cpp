// The report selection form on the real in-process server and the demo database, driven
// through its named controls: the default period, the date boxes and pickers, the report
// kinds, the selections, the company change, Accept and its messages, and the grid.

#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"
#include "StartedForm.h"

#include "controls/CodeComboBox.h"
#include "controls/DateEdit.h"
#include "controls/StripedGrid.h"
#include "session/Session.h"
#include "platform/app/Application.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "qbe/QbeButton.h"
#include "reports/ReportDataModule.h"
#include "reports/ReportForm.h"
#include "platform/report/ReportEngine.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

using platform::Application;
using test_support::DatabaseFile;
using test_support::ScriptedDialogs;

namespace {

// The result is the same kind of double that the form keeps in gDtFecInic and that StartedForm
// takes as today, so tests can compare dates with plain equality.
double dateOf(int year, int month, int day)
{
    return platform::encodeDate(year, month, day);
}

// Expected from Accept when the chosen report's query is closed, which happens after a date is
// typed and again after a report has been printed.
const QString kNoData = QStringLiteral("No se han seleccionado datos para realizar el proceso.");
// Only an initial date later than the final one earns this message; equal dates are a valid
// one-day period.
const QString kOrder = QStringLiteral("La fecha inicial no puede ser mayor a la final...");

// Contracts and acting assignments of company 1 around March 2024, copied from rows that
// the reports list, with their own numbers and dates.
struct PeriodRow {
    // Pasted into the SQL between quotes for a contract but bare for an assignment, so the keys in
    // kAssignments must be plain numbers.
    const char* key;       // contract number, or the acting assignment's sequence
    // Written to the database as text and, for assignments, parsed back with the format yyyy-MM-dd
    // HH:mm:ss, so the time part cannot be dropped.
    const char* starts;
    const char* ends;      // null: open-ended
    // What the report must do with the row when the period is 01/03/2024 to 31/03/2024; false
    // means the row must be absent, not merely unchecked.
    bool listedInMarch2024;
};

// Each row probes one edge of the period. A contract with an end counts when it overlaps March:
// PRU-VENCE ends on the 10th and is listed, PRU-ABRIL starts a day late and is not. An open-ended
// one counts only when it starts inside the period, so PRU-ABIERTO is listed and PRU-ANTES is not.
// The period ends at midnight of 31 March: PRU-ULTIMO starts exactly then and is in, PRU-HORA
// starts ten hours later and is out.
const PeriodRow kContracts[] = {
    {"PRU-VENCE", "2024-02-15 00:00:00", "2024-03-10 00:00:00", true},
    {"PRU-CUBRE", "2024-01-01 00:00:00", "2024-12-31 00:00:00", true},
    {"PRU-ABRIL", "2024-04-01 00:00:00", "2024-12-31 00:00:00", false},
    {"PRU-ABIERTO", "2024-03-05 00:00:00", nullptr, true},
    {"PRU-ANTES", "2024-02-01 00:00:00", nullptr, false},
    {"PRU-ULTIMO", "2024-03-31 00:00:00", nullptr, true},
    {"PRU-HORA", "2024-03-31 10:00:00", "2024-06-30 00:00:00", false},
};

// One assignment ends inside March, the other on 29 February, the day before the period begins.
// Both need an end date, because the test that looks for them parses it and a null would give no
// valid date.
const PeriodRow kAssignments[] = {
    {"901", "2024-02-20 00:00:00", "2024-03-05 00:00:00", true},
    {"902", "2024-02-10 00:00:00", "2024-02-29 00:00:00", false},
};

// A null becomes the bare word NULL, because a quoted one would be stored as text. Quotes inside
// the value are not doubled, so this suits only fixed literals such as the dates above.
QString sqlText(const char* value)
{
    return value ? QStringLiteral("'%1'").arg(QString::fromLatin1(value)) : QStringLiteral("NULL");
}

// Adds the rows of kContracts and kAssignments to the suite's demo database once, before the first
// test, and remembers which employees they were given to. Since the tests share that database, a
// count of contracts or assignments includes these rows.
class ReportSelectionForm : public ReportFormSuite {
protected:
    // GoogleTest calls this once for the suite. It hides the base class function of the same name,
    // which therefore runs only because it is called here.
    static void SetUpTestSuite()
    {
        // Has to come first: addPeriodRows queries and writes through server_.
        ReportFormSuite::SetUpTestSuite();
        addPeriodRows();
    }

    // Clones an existing row with INSERT ... SELECT and replaces only its number and dates. The
    // clone keeps the employee, position and other codes of a row that the report's joins already
    // accept, so whether it is listed depends on its dates alone.
    static void addPeriodRows()
    {
        // A contract of an occupied position and an acting assignment held under one.
        const auto contract = query(QStringLiteral(
            "SELECT B.COD_EMPL, B.NRO_CONT FROM NM_CONTR B JOIN AC_PLANT P ON P.COD_EMPR = B.COD_EMPR "
            "AND P.COD_EMPL = B.COD_EMPL AND P.RMT_PLAN = B.RMT_PLAN WHERE B.COD_EMPR = 1 ORDER BY 1, 2 LIMIT 1"));
        // Stops here when the demo data has no matching contract, since contract[0] below would
        // then index an empty result.
        ASSERT_EQ(contract.size(), 1u);
        // Kept as a double because the tests compare it with the cod_empl field read through
        // asFloat.
        contractEmployee_ = contract[0][0].toDouble();
        // The start date fills both FEC_CONT and FEC_INGR, as %2 stands twice in the statement.
        // PRU-ABIERTO, for example, gets '2024-03-05 00:00:00' in both and NULL in FEC_VENC.
        for (const PeriodRow& row : kContracts) {
            // The employee number is formatted with 'f' and no decimals because the default format
            // keeps six significant digits: 12345678 would turn into 1.23457e+07 and match no
            // employee.
            DatabaseFile::execute(
                server_->databasePath(),
                QStringLiteral("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, TIP_CONT, COD_CARG, COD_ESCA, COD_CCOS, "
                               "COD_MDEJ, FEC_CONT, FEC_INGR, FEC_VENC, COD_ARBO, IDE_ARBO, RMT_NIVE, RMT_PLAN, SUE_BASI, "
                               "IND_SIND, IND_ACTI) SELECT COD_EMPR, COD_EMPL, '%1', TIP_CONT, COD_CARG, COD_ESCA, COD_CCOS, "
                               "COD_MDEJ, %2, %2, %3, COD_ARBO, IDE_ARBO, RMT_NIVE, RMT_PLAN, SUE_BASI, IND_SIND, IND_ACTI "
                               "FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = %4 AND NRO_CONT = '%5'")
                    .arg(QString::fromLatin1(row.key), sqlText(row.starts), sqlText(row.ends),
                         QString::number(contractEmployee_, 'f', 0), contract[0][1].toString()));
        }
        // The full ordering picks the same source row on every run. All three columns are needed
        // again below, since together they single out the row to clone.
        const auto assignment =
            query(QStringLiteral("SELECT COD_EMPL, NRO_CONT, SEC_ENCA FROM nm_encar WHERE COD_EMPR = 1 ORDER BY 1, 2, 3 LIMIT 1"));
        ASSERT_EQ(assignment.size(), 1u);
        actingEmployee_ = assignment[0][0].toDouble();
        // Here the key replaces SEC_ENCA, so the clones keep the employee and contract number of
        // their source and differ from it by sequence and dates.
        for (const PeriodRow& row : kAssignments) {
            DatabaseFile::execute(
                server_->databasePath(),
                QStringLiteral("INSERT INTO nm_encar (COD_EMPR, COD_EMPL, NRO_CONT, SEC_ENCA, TIP_ENCA, RMT_PLAN, COD_CARG, "
                               "COD_ESCA, COD_EMRE, COD_CARR, RMT_PLAR, FEC_INIC, FEC_FINA, IND_ESTA, SUE_BASI, SUE_BASR) "
                               "SELECT COD_EMPR, COD_EMPL, NRO_CONT, %1, TIP_ENCA, RMT_PLAN, COD_CARG, COD_ESCA, COD_EMRE, "
                               "COD_CARR, RMT_PLAR, %2, %3, IND_ESTA, SUE_BASI, SUE_BASR FROM nm_encar "
                               "WHERE COD_EMPR = 1 AND COD_EMPL = %4 AND NRO_CONT = '%5' AND SEC_ENCA = %6")
                    .arg(QString::fromLatin1(row.key), sqlText(row.starts), sqlText(row.ends),
                         QString::number(actingEmployee_, 'f', 0), assignment[0][1].toString(),
                         assignment[0][2].toString()));
        }
    }

    // Static because the suite's set-up fills it before any test object exists. The period test
    // uses it to pick the added contracts out of the whole listing.
    static inline double contractEmployee_ = 0;
    static inline double actingEmployee_ = 0;
    // The usual start date of these tests. It makes the default period 01/03/2024 to 31/03/2024,
    // which many expected texts below rely on.
    const double march15_ = dateOf(2024, 3, 15);
};

// Fixes the state the other tests start from: the staff report chosen, its button the only one
// showing, and each report query open but without rows until a selection runs.
TEST_F(ReportSelectionForm, StartUpShowsTheStaffReportAndOpensTheOtherQueriesEmpty)
{
    // Declared before the form here and in the other tests, so the scripted answers are in place
    // while the form starts and are destroyed after it.
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    TDtmPsLista& module = started.module();

    EXPECT_EQ(started.errors(), QStringList());
    EXPECT_EQ(gStPrograma, QStringLiteral("KPsLista"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Reportes de Planta de Personal, Contratos y Encargos "));
    EXPECT_EQ(form.CodUsua(), QStringLiteral("MGOMEZ"));
    EXPECT_TRUE(started.control<QRadioButton>("RadioGroup1Item0").isChecked());
    EXPECT_EQ(form.gInRGrInde, 0);
    EXPECT_FALSE(form.chkReportes->isChecked());
    // The staff reports reach the grid through the form's own data source, which must point at
    // QryLisPlanta; contracts and assignments use sources of the data module instead.
    EXPECT_EQ(form.VarselDBgrid1->DataSource(), form.DtsFrm);
    EXPECT_EQ(form.DtsFrm->dataSet(), module.QryLisPlanta);

    // Every report query open with its fields and no rows, for the launch company.
    for (SClientDataSet* query : {module.QryLisPlanta, module.QryLisContr, module.QryLisEncar}) {
        SCOPED_TRACE(query->objectName().toStdString());
        // Open with no rows is different from closed: an open query still gives the grid its
        // columns, and the row counter reads 0 registros.
        EXPECT_TRUE(query->active());
        EXPECT_EQ(query->recordCount(), 0);
        // The company is written into the query text itself, so a company change has to rewrite
        // the text, as ACompanyChangeEmptiesAllThreeGrids checks.
        EXPECT_TRUE(query->commandText().contains(QStringLiteral(" AND A.COD_EMPR = 1"))) << query->commandText().toStdString();
    }
    EXPECT_TRUE(module.QryCodEsca->active());
    EXPECT_TRUE(module.QryNivCargo->active());

    // One selection button, at the place the three share.
    EXPECT_TRUE(form.KSDBQbe1->isVisible());
    EXPECT_TRUE(form.KSDBQbe1->isEnabled());
    EXPECT_EQ(form.KSDBQbe1->geometry(), QRect(128, 8, 90, 30));
    EXPECT_EQ(form.KSDBQbe1->toolTip(), QStringLiteral("Planta: Selección y ordenamientos"));
    for (TKSDBQbe* hidden : {form.KSDBQbe2, form.KSDBQbe3}) {
        SCOPED_TRACE(hidden->objectName().toStdString());
        EXPECT_FALSE(hidden->isVisible());
        EXPECT_FALSE(hidden->isEnabled());
    }
    EXPECT_EQ(form.KsFecInic->size(), QSize(22, 23));
    // An open query without rows shows a zero. Once a date change closes the query the panel is
    // blank, which the grid copy test checks at its end.
    EXPECT_EQ(form.pnlRegistros->text(), QStringLiteral("0 registros"));
}

// Checks the period in its three forms, namely the box texts, the stored dates and the printed
// phrase, before the user has touched anything.
TEST_F(ReportSelectionForm, TheDefaultPeriodIsTheMonthOfToday)
{
    struct Case {
        const char* name;
        double today;
        QString first;
        QString last;
    };
    // The days chosen are those where month arithmetic slips: the first and the last day of a
    // month, a February of 29 days, and December, whose following month lies in another year.
    const Case cases[] = {
        {"15 March", dateOf(2024, 3, 15), QStringLiteral("01/03/2024"), QStringLiteral("31/03/2024")},
        {"first of February in a leap year", dateOf(2024, 2, 1), QStringLiteral("01/02/2024"), QStringLiteral("29/02/2024")},
        {"last of February in a leap year", dateOf(2024, 2, 29), QStringLiteral("01/02/2024"), QStringLiteral("29/02/2024")},
        {"December", dateOf(2023, 12, 31), QStringLiteral("01/12/2023"), QStringLiteral("31/12/2023")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScriptedDialogs dialogs;
        // A new form for each case, because the default period is worked out from the date the
        // form starts with.
        const StartedForm started(each.today);
        TFrmPsLista& form = started.form();
        EXPECT_EQ(form.EdtFecInic->text(), each.first);
        EXPECT_EQ(form.EdtFecFina->text(), each.last);
        // Stored as the period from the start.
        EXPECT_EQ(form.gDtFecInic, platform::strToDate(each.first));
        EXPECT_EQ(form.gDtFecFina, platform::strToDate(each.last));
        // For 1 February 2024 this reads Desde 01/02/2024 hasta 29/02/2024. It is set at start-up,
        // without leaving a box or pressing Accept.
        EXPECT_EQ(form.gStPerRepo, QStringLiteral("Desde ") + each.first + QStringLiteral(" hasta ") + each.last);
    }
}

// Rejected keys must have no effect at all: they leave the text as it was and do not count as a
// date change, which would close the selection.
TEST_F(ReportSelectionForm, DateBoxesTakeDigitsTheSeparatorAndEditingKeysOnly)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    for (const char* name : {"EdtFecInic", "EdtFecFina"}) {
        SCOPED_TRACE(name);
        // Needed in each round, because typing a date into the first box closes the queries and
        // the check below wants an open one.
        started.select();
        auto& box = started.control<QLineEdit>(name);
        const QString before = box.text();
        QTest::keyClicks(&box, QStringLiteral("ab -.x"));
        EXPECT_EQ(box.text(), before) << "letters and other signs are not typed";
        EXPECT_TRUE(started.module().QryLisPlanta->active()) << "nothing changed, so the selection stays";

        // The letters fall out one by one while the rest is kept in order, so 1a2/b0x3/2024
        // arrives as 12/03/2024.
        started.typeDate(name, QStringLiteral("1a2/b0x3/2024"));
        EXPECT_EQ(box.text(), QStringLiteral("12/03/2024"));
        // Backspace must get past the key filter too, or a wrong digit could not be corrected.
        QTest::keyClick(&box, Qt::Key_Backspace);
        EXPECT_EQ(box.text(), QStringLiteral("12/03/202"));
    }
    EXPECT_EQ(started.errors(), QStringList());
}

// Goes through the report kinds and checks the grid's data source together with the three buttons,
// since a switch has to move both at once.
TEST_F(ReportSelectionForm, EachReportShowsItsGridAndOnlyItsSelectionButtonInOnePlace)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    struct Case {
        QString report;
        platform::DataSource* grid;
        TKSDBQbe* selection;
    };
    // Starts with Contratos so that the first step is a real change from the start-up report, and
    // ends with Planta de Personal so that the index check after the loop finds 0. The two staff
    // kinds share a data source and a button.
    const Case cases[] = {
        {QStringLiteral("Contratos"), started.module().DsLisContr, form.KSDBQbe2},
        {QStringLiteral("Encargos"), started.module().DsLisEncar, form.KSDBQbe3},
        {QStringLiteral("Informe General Planta "), form.DtsFrm, form.KSDBQbe1},
        {QStringLiteral("Planta de Personal "), form.DtsFrm, form.KSDBQbe1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.report.toStdString());
        started.chooseReport(each.report);
        EXPECT_EQ(form.VarselDBgrid1->DataSource(), each.grid);
        for (TKSDBQbe* selection : {form.KSDBQbe1, form.KSDBQbe2, form.KSDBQbe3}) {
            SCOPED_TRACE(selection->objectName().toStdString());
            // Visible and enabled are checked separately for each button: exactly the one of the
            // chosen kind has both, and the other two have neither.
            EXPECT_EQ(selection->isVisible(), selection == each.selection);
            EXPECT_EQ(selection->isEnabled(), selection == each.selection);
            EXPECT_EQ(selection->geometry(), QRect(128, 8, 90, 30));
            EXPECT_FALSE(selection->Flat());
        }
    }
    EXPECT_EQ(form.gInRGrInde, 0);
    started.chooseReport(QStringLiteral("Contratos"));
    EXPECT_EQ(form.gInRGrInde, 2);
    // The grid shows the contracts' columns, titled with their labels.
    EXPECT_EQ(form.VarselDBgrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Identificación"));
}

// For a user with full rights, choosing a kind enables its selection button. That step must not
// override the rights, so here each button stays disabled through every switch.
TEST_F(ReportSelectionForm, ASwitchOfReportKindNeverHandsBackTheSelectionThePermissionsWithhold)
{
    // JPEREZ may enter the program but not run it ("1CSNNNNNNN").
    server_->launchAs(QStringLiteral("JPEREZ"), server_->credential(QStringLiteral("JPEREZ")));
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    // Makes sure the rights took effect at start-up; otherwise the loop would test an ordinary
    // user.
    ASSERT_FALSE(form.BitBtnAcepta->isEnabled());
    for (const QString& report : {QStringLiteral("Contratos"), QStringLiteral("Encargos"),
                                  QStringLiteral("Informe General Planta "), QStringLiteral("Planta de Personal ")}) {
        SCOPED_TRACE(report.toStdString());
        started.chooseReport(report);
        for (TKSDBQbe* selection : {form.KSDBQbe1, form.KSDBQbe2, form.KSDBQbe3})
            EXPECT_FALSE(selection->isEnabled()) << selection->objectName().toStdString();
        EXPECT_FALSE(form.BitBtnAcepta->isEnabled());
    }
}

// Rows selected for one period must not be printed under another, so a change in either box closes
// the three queries and Accept refuses until a new selection.
TEST_F(ReportSelectionForm, ADateChangeEmptiesEveryGridUntilTheSelectionRunsAgain)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TDtmPsLista& module = started.module();
    started.chooseReport(QStringLiteral("Contratos"));
    started.select();
    // Without rows to begin with, the emptied grid checked below would prove nothing.
    ASSERT_GT(module.QryLisContr->recordCount(), 0);

    for (const char* box : {"EdtFecInic", "EdtFecFina"}) {
        SCOPED_TRACE(box);
        started.select();
        // Types the text the box already holds. The edit itself closes the queries, even when the
        // date ends up the same.
        started.typeDate(box, started.control<QLineEdit>(box).text());
        // The queries of the kinds not on show must close too, or a switch of report would bring
        // back rows of the old period.
        for (SClientDataSet* query : {module.QryLisPlanta, module.QryLisContr, module.QryLisEncar})
            EXPECT_FALSE(query->active()) << query->objectName().toStdString();
        EXPECT_EQ(started.form().VarselDBgrid1->model()->rowCount(), 0);
        started.accept();
    }
    // The messages accumulate over the life of the form: one refusal for each of the two boxes.
    EXPECT_EQ(started.errors(), (QStringList{kNoData, kNoData}));
    EXPECT_TRUE(started.reports().isEmpty());

    // A new selection is all that Accept needs to work again; the dates need no further change.
    started.select();
    started.accept();
    EXPECT_EQ(started.reports(), QStringList{QStringLiteral("Contratos")});
}

// Each case puts two texts in the boxes and presses Accept, then checks the message, whether a
// report came out and which period the form holds afterwards.
TEST_F(ReportSelectionForm, AcceptChecksThePeriodAndSaysWhatIsWrong)
{
    struct Case {
        const char* name;
        QString initial;
        QString final;
        QString message; // empty: the report is printed
        QString period;  // the period text afterwards
    };
    const QString march = QStringLiteral("Desde 01/03/2024 hasta 31/03/2024");
    // The last column shows when the period is stored. A missing or invalid date leaves the March
    // default in place, while two valid dates in the wrong order are stored first and then
    // refused, so the phrase already reads Desde 10/03/2024 hasta 01/03/2024. An empty box and one
    // with blanks get different messages.
    const Case cases[] = {
        {"initial empty", QString(), QStringLiteral("31/03/2024"), QStringLiteral("El campo de fecha inicial no puede ser nulo..."), march},
        {"initial blanks", QStringLiteral("  "), QStringLiteral("31/03/2024"), QStringLiteral("Fecha inicial no valida..."), march},
        {"final empty", QStringLiteral("01/03/2024"), QString(), QStringLiteral("El campo de fecha final no puede ser nulo..."), march},
        {"final impossible", QStringLiteral("01/03/2024"), QStringLiteral("31/02/2024"), QStringLiteral("Fecha final no valida..."), march},
        {"order", QStringLiteral("10/03/2024"), QStringLiteral("01/03/2024"), kOrder, QStringLiteral("Desde 10/03/2024 hasta 01/03/2024")},
        {"equal dates", QStringLiteral("05/03/2024"), QStringLiteral("05/03/2024"), QString(), QStringLiteral("Desde 05/03/2024 hasta 05/03/2024")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScriptedDialogs dialogs;
        const StartedForm started(march15_);
        TFrmPsLista& form = started.form();
        // Straight into the boxes: a box the user leaves empty or blank is Accept's to refuse.
        form.EdtFecInic->setText(each.initial);
        form.EdtFecFina->setText(each.final);
        form.EdtTitulo->setText(QStringLiteral("Planta a marzo"));
        // Comes after the boxes are filled, because changing a date closes the queries and Accept
        // would then complain of missing data instead of the dates.
        started.select();
        started.accept();
        EXPECT_EQ(started.errors(), each.message.isEmpty() ? QStringList() : QStringList{each.message});
        EXPECT_EQ(started.reports(), each.message.isEmpty() ? QStringList{QStringLiteral("Planta de Personal ")} : QStringList());
        EXPECT_EQ(form.gStPerRepo, each.period);
        // Only the equal dates get this far: the title typed in the form must have reached the
        // data module, and both stored dates must be 5 March.
        if (each.message.isEmpty()) {
            EXPECT_EQ(started.module().gStTitu, QStringLiteral("Planta a marzo"));
            EXPECT_EQ(started.module().gStDesImpre, QStringLiteral("P"));
            EXPECT_EQ(form.gDtFecInic, dateOf(2024, 3, 5));
            EXPECT_EQ(form.gDtFecFina, dateOf(2024, 3, 5));
        }
    }
}

// The order of the dates is checked twice, on leaving the final box and again in Accept, so
// ignoring the first message does not get the report printed.
TEST_F(ReportSelectionForm, LeavingTheFinalBoxBeforeTheInitialDateSaysSoAndAcceptAgain)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    started.typeDate("EdtFecInic", QStringLiteral("10/03/2024"));
    // Raises nothing, as 10 March still comes before the default final date of 31 March.
    started.leave("EdtFecInic");
    started.typeDate("EdtFecFina", QStringLiteral("01/03/2024"));
    started.leave("EdtFecFina");
    EXPECT_EQ(started.errors(), QStringList{kOrder});
    // The dates are stored although they were refused, which is why Accept has to check their
    // order again.
    EXPECT_EQ(form.gStPerRepo, QStringLiteral("Desde 10/03/2024 hasta 01/03/2024"));

    started.select();
    started.accept();
    // The first message came from leaving the box, the second from Accept. The selection just
    // before it rules out the message about missing data.
    EXPECT_EQ(started.errors(), (QStringList{kOrder, kOrder}));
    EXPECT_TRUE(started.reports().isEmpty()) << "nothing is printed";
}

// An impossible date is refused as soon as the box is left. An empty box is tolerated there and
// refused only by Accept, so the user can clear it and go elsewhere first.
TEST_F(ReportSelectionForm, LeavingADateBoxWithoutADateKeepsTheUserThereAnEmptyBoxIsLeftAlone)
{
    for (const char* name : {"EdtFecInic", "EdtFecFina"}) {
        SCOPED_TRACE(name);
        ScriptedDialogs dialogs;
        const StartedForm started(march15_);
        TFrmPsLista& form = started.form();
        auto& box = started.control<QLineEdit>(name);
        // Has the right shape but names a day that does not exist, so checking the characters
        // alone would let it pass.
        box.setText(QStringLiteral("31/02/2024"));
        started.leave(name);
        EXPECT_EQ(started.errors(), QStringList{QStringLiteral("Formato de fecha no válido...")});
        EXPECT_EQ(QApplication::focusWidget(), &box) << "the focus is back in the box";

        box.clear();
        started.leave(name);
        // Still the one message from 31/02/2024; leaving the empty box has added none.
        EXPECT_EQ(started.errors().size(), 1) << "an empty box is no error yet";
        EXPECT_EQ(form.gDtFecInic, dateOf(2024, 3, 1)) << "the stored period stays";
        EXPECT_EQ(form.gDtFecFina, dateOf(2024, 3, 31));
    }
}

// Drives each picker through a scripted calendar, recording the date it opens on and then either
// choosing 20 March or cancelling.
TEST_F(ReportSelectionForm, TheDatePickersStartOnTheBoxDateAndWriteTheChosenOne)
{
    struct Case {
        const char* name;
        const char* picker;
        const char* box;
        QString boxText;
        QDate opensOn;
        bool choose; // else the calendar is cancelled
        QString afterwards;
    };
    // The first text has no leading zeros and is read day first, as 5 March. In the second, 99/99
    // is no date, so the calendar opens on the form's today, 15 March. In the cancelled case the
    // box held 02/03/2024 and is expected to show 15/03/2024, that same today.
    const Case cases[] = {
        {"initial, a date chosen", "KsFecInic", "EdtFecInic", QStringLiteral("5/3/2024"), QDate(2024, 3, 5), true,
         QStringLiteral("20/03/2024")},
        {"final, no date in the box", "KsFecFina", "EdtFecFina", QStringLiteral("99/99"), QDate(2024, 3, 15), true,
         QStringLiteral("20/03/2024")},
        {"final, cancelled", "KsFecFina", "EdtFecFina", QStringLiteral("02/03/2024"), QDate(2024, 3, 2), false,
         QStringLiteral("15/03/2024")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScriptedDialogs dialogs;
        const StartedForm started(march15_);
        started.control<QLineEdit>(each.box).setText(each.boxText);
        QDate openedOn;
        // Registered before the click, because the calendar is modal and is answered while the
        // click is still being handled. The captured openedOn is filled from inside that call.
        dialogs.answerExec([&](QDialog& calendar) {
            // Showing the calendar and letting its events run gives it the chance to set its
            // starting date before that date is read.
            calendar.show();
            QApplication::processEvents();
            auto* month = calendar.findChild<QCalendarWidget*>(QStringLiteral("MnthClndrVarsel"));
            openedOn = month->selectedDate();
            if (!each.choose)
                return static_cast<int>(QDialog::Rejected);
            month->setSelectedDate(QDate(2024, 3, 20));
            return static_cast<int>(QDialog::Accepted);
        });
        QTest::mouseClick(&started.control<TKsFecha>(each.picker), Qt::LeftButton);
        // Had the calendar never opened, openedOn would still be a null date with an empty text,
        // and the comparison would fail.
        EXPECT_EQ(openedOn.toString(Qt::ISODate), each.opensOn.toString(Qt::ISODate));
        EXPECT_EQ(started.control<QLineEdit>(each.box).text(), each.afterwards);
    }
}

// Fills each of the three queries for company 1, switches to company 2, and expects them open,
// empty and rewritten for the new company.
TEST_F(ReportSelectionForm, ACompanyChangeEmptiesAllThreeGrids)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    TDtmPsLista& module = started.module();
    // Ends on Encargos, so the selection after the company change fills QryLisEncar, the query
    // examined at the end.
    for (const QString& report : {QStringLiteral("Planta de Personal "), QStringLiteral("Contratos"), QStringLiteral("Encargos")}) {
        started.chooseReport(report);
        started.select();
        EXPECT_GT(started.gridRows()->recordCount(), 0) << report.toStdString();
    }

    form.cmbEmpresa->setCurrentIndex(1);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the test sends it itself.
    emit form.cmbEmpresa->activated(1);
    EXPECT_EQ(Application::instance().tag(), 2);
    for (SClientDataSet* query : {module.QryLisPlanta, module.QryLisContr, module.QryLisEncar}) {
        SCOPED_TRACE(query->objectName().toStdString());
        // A company change opens the queries again without rows, whereas a date change leaves them
        // closed.
        EXPECT_TRUE(query->active());
        EXPECT_EQ(query->recordCount(), 0);
        EXPECT_TRUE(query->commandText().contains(QStringLiteral(" AND A.COD_EMPR = 2")));
    }
    // The look-ups of the grid follow the company.
    for (SClientDataSet* lookup : {module.QryCodEsca, module.QryNivCargo}) {
        SCOPED_TRACE(lookup->objectName().toStdString());
        EXPECT_TRUE(lookup->active());
        // These look-ups take the company as a parameter, not as part of their text, so they need
        // their own update when it changes.
        EXPECT_EQ(lookup->paramByName(QStringLiteral("PSMCOD_EMPR")).asSmallInt(), 2);
    }
    // A selection now finds the new company's rows.
    started.select();
    ASSERT_GT(module.QryLisEncar->recordCount(), 0);
    module.QryLisEncar->first();
    EXPECT_EQ(module.QryLisEncar->fieldByName(QStringLiteral("cod_empr")).asInteger(), 2);
    EXPECT_EQ(started.errors(), QStringList());
}

// Follows Accept to the end: a preview for each kind, a save dialog when the export box is ticked,
// and a second Accept that finds the query closed.
TEST_F(ReportSelectionForm, AcceptPrintsTheChosenReportThenExportsItAndNeedsANewSelectionAfter)
{
    struct Case {
        QString report;
        bool exportToo;
    };
    const Case cases[] = {
        {QStringLiteral("Planta de Personal "), true},
        {QStringLiteral("Informe General Planta "), false},
        {QStringLiteral("Contratos"), true},
        {QStringLiteral("Encargos"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.report.toStdString());
        ScriptedDialogs dialogs;
        const StartedForm started(march15_);
        started.chooseReport(each.report);
        started.control<QCheckBox>("chkReportes").setChecked(each.exportToo);
        started.select();
        // Remembers how many dialogs were asked for so far, so that only those raised by Accept
        // are compared.
        const std::size_t before = dialogs.requests().size();
        started.accept();
        EXPECT_EQ(started.reports(), QStringList{each.report});
        EXPECT_EQ(started.errors(), QStringList());
        // The preview first; the workbook, which this desktop cannot open, only after it.
        QStringList shown;
        for (std::size_t index = before; index < dialogs.requests().size(); ++index) {
            const platform::DialogRequest& request = dialogs.requests()[index];
            // A dialog that is run is known by its object name, any other by its file dialog
            // title, which puts both sorts in one list in the order they appeared.
            shown.append(request.kind == platform::DialogKind::Exec ? request.objectName : request.fileDialog.title);
        }
        EXPECT_EQ(shown, each.exportToo ? (QStringList{QStringLiteral("ReportPreview"), QStringLiteral("Guardar Como")})
                                        : QStringList{QStringLiteral("ReportPreview")});

        // Pressed again without a new selection. It must add the message about missing data and no
        // second report.
        started.accept();
        EXPECT_EQ(started.errors(), QStringList{kNoData}) << "the report closed its query";
        EXPECT_EQ(started.reports(), QStringList{each.report});
    }
}

// Checks the rows added by the set-up against their listedInMarch2024 flags, once through the
// contracts report and once through the assignments report.
TEST_F(ReportSelectionForm, ContractsAndAssignmentsOfThePeriodTypedInTheBoxes)
{
    ScriptedDialogs dialogs;
    // Starts in July, so the default period is July; the March rows can only come from the dates
    // typed below.
    const StartedForm started(dateOf(2024, 7, 1));
    TDtmPsLista& module = started.module();
    started.typeDate("EdtFecInic", QStringLiteral("01/03/2024"));
    started.typeDate("EdtFecFina", QStringLiteral("31/03/2024"));

    started.chooseReport(QStringLiteral("Contratos"));
    started.select();
    std::set<QString> contracts;
    SClientDataSet& listed = *module.QryLisContr;
    for (listed.first(); !listed.eof(); listed.next()) {
        // Other contracts of the demo data are listed as well, so only those of the employee who
        // received the added rows are collected.
        if (listed.fieldByName(QStringLiteral("cod_empl")).asFloat() == contractEmployee_)
            contracts.insert(listed.fieldByName(QStringLiteral("nro_cont")).asString().trimmed());
    }
    for (const PeriodRow& row : kContracts) {
        SCOPED_TRACE(row.key);
        // Works in both directions: PRU-CUBRE must be among the collected numbers and PRU-HORA
        // must not.
        EXPECT_EQ(contracts.count(QString::fromLatin1(row.key)) == 1, row.listedInMarch2024);
    }

    started.chooseReport(QStringLiteral("Encargos"));
    started.select();
    SClientDataSet& assignments = *module.QryLisEncar;
    for (const PeriodRow& row : kAssignments) {
        SCOPED_TRACE(row.key);
        // Turns the literal into the platform's date number, so that it can be compared directly
        // with asDateTime.
        const double starts = platform::fromQDateTime(QDateTime::fromString(QString::fromLatin1(row.starts), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const double ends = platform::fromQDateTime(QDateTime::fromString(QString::fromLatin1(row.ends), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        bool found = false;
        for (assignments.first(); !assignments.eof(); assignments.next()) {
            // An assignment is recognised by employee, start and end taken together. Once found it
            // stays found, whatever the later rows hold.
            found = found
                 || (assignments.fieldByName(QStringLiteral("cod_empl")).asFloat() == actingEmployee_
                     && assignments.fieldByName(QStringLiteral("fec_inic")).asDateTime() == starts
                     && assignments.fieldByName(QStringLiteral("FEC_FINA")).asDateTime() == ends);
        }
        EXPECT_EQ(found, row.listedInMarch2024);
    }
    EXPECT_EQ(started.errors(), QStringList());
}

// Selects cells as a user would, with mouse and keyboard, and compares the clipboard text with a
// table built from the grid's model.
TEST_F(ReportSelectionForm, GridCopiesTheSelectedCellsUnderTheirTitlesAndCountsRows)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    TVarselDBgrid& grid = *form.VarselDBgrid1;
    started.chooseReport(QStringLiteral("Contratos"));
    started.select();
    const int rows = started.gridRows()->recordCount();
    ASSERT_GT(rows, 2);
    EXPECT_EQ(form.pnlRegistros->text(), QStringLiteral("%1 registros").arg(rows));

    // Every title fits its column.
    const QHeaderView& titles = *grid.horizontalHeader();
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        EXPECT_GE(titles.sectionSize(column), titles.sectionSizeHint(column)) << column;

    const QAbstractItemModel& model = *grid.model();
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nro.Contrato"));
    // The click goes to the viewport, where a Qt item view takes its mouse input and to which
    // visualRect refers.
    const auto click = [&](int row, int column, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.visualRect(model.index(row, column)).center());
    };
    // The titles of the columns, then the rows, of the cells listed; a cell not listed is empty.
    const auto copied = [&](const std::vector<int>& rowsCopied, const std::vector<int>& columns,
                            const std::set<std::pair<int, int>>& cells) {
        QStringList lines;
        QStringList titleLine;
        for (int column : columns)
            titleLine.append(model.headerData(column, Qt::Horizontal).toString());
        lines.append(titleLine.join(u'\t'));
        for (int row : rowsCopied) {
            QStringList values;
            // A column with no selected cell in this row still gets an empty value, so that the
            // values stay under their titles.
            for (int column : columns)
                values.append(cells.count({row, column}) ? model.index(row, column).data().toString() : QString());
            lines.append(values.join(u'\t'));
        }
        // The copied text ends with a line break after the last row as well.
        return lines.join(u'\n') + u'\n';
    };
    const auto copy = [&] {
        // Emptied first, so that a copy that does nothing cannot pass on the text of the one
        // before.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };

    // A block chosen with the mouse: the first cell, then Shift on the last.
    click(0, 1, Qt::NoModifier);
    // Shift extends from the cell clicked just before, giving rows 0 to 2 of columns 1 and 2.
    click(2, 2, Qt::ShiftModifier);
    // The panel counts rows, not cells: the six selected cells lie in three rows.
    EXPECT_EQ(form.pnlRegistros->text(), QStringLiteral("3 de %1 registros").arg(rows));
    EXPECT_EQ(copy(), copied({0, 1, 2}, {1, 2}, {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    // One more cell with Ctrl, away from the block: the rows and columns between stay empty.
    click(4, 0, Qt::ControlModifier);
    // Row 3 has no selected cell and gets no line at all. Row 4 gives its first value and two
    // empty ones, and rows 0 to 2 now begin with an empty value, because column 0 has joined the
    // table.
    EXPECT_EQ(copy(), copied({0, 1, 2, 4}, {0, 1, 2}, {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 0}}));

    // An empty grid counts nothing.
    started.typeDate("EdtFecFina", QStringLiteral("30/03/2024"));
    // Typing a date closed the query, so there is not even a zero to show.
    EXPECT_EQ(form.pnlRegistros->text(), QString());
    EXPECT_EQ(started.errors(), QStringList());
}

// The columns are as wide as their titles and as the values of the first rows (up to a
// limit), so that what the user sees first is not cut; the same selection run again keeps
// the widths over the grid's own sizing of a reset.
TEST_F(ReportSelectionForm, GridColumnsFitTheTitlesAndTheFirstRowsOncePerSelection)
{
    // The rows whose values must fit; a longer value further down may be cut.
    constexpr int firstRows = 100;
    // In pixels. A column need not grow past this for its values, though its title must still fit.
    constexpr int widestFitted = 320;
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TVarselDBgrid& grid = *started.form().VarselDBgrid1;
    started.select();
    const QAbstractItemModel& model = *grid.model();
    // More rows than are measured, so the first hundred are a real part of the list and each index
    // in the loop below exists.
    ASSERT_GT(model.rowCount(), firstRows);
    const QHeaderView& titles = *grid.horizontalHeader();
    std::vector<int> widths;
    for (int column = 0; column < model.columnCount(); ++column) {
        int widest = 0;
        for (int row = 0; row < firstRows; ++row)
            widest = std::max(widest, grid.fontMetrics().horizontalAdvance(model.index(row, column).data().toString()));
        EXPECT_GE(titles.sectionSize(column), titles.sectionSizeHint(column)) << column;
        // With a widest value of 150 pixels the column needs at least 150; with one of 500 it
        // needs only 320.
        EXPECT_GE(titles.sectionSize(column), std::min(widest, widestFitted)) << column;
        widths.push_back(titles.sectionSize(column));
    }

    // Runs the same selection again, which resets the grid; the widths measured above must come
    // through unchanged.
    started.select();
    for (int column = 0; column < model.columnCount(); ++column)
        EXPECT_EQ(titles.sectionSize(column), widths[static_cast<std::size_t>(column)]) << column;
    EXPECT_EQ(started.errors(), QStringList());
}

// Each report kind after a selection, as the user sees it: the grid paints the selected
// rows in its stripes and the kind's selection button its caption. With
// KPSLISTA_RENDER_DIR set, the pictures are also kept for a person to look at.
TEST_F(ReportSelectionForm, RendersEachReportKindAfterASelection)
{
    ScriptedDialogs dialogs;
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    form.EdtTitulo->setText(QStringLiteral("Informe mensual de personal"));
    TVarselDBgrid& grid = *form.VarselDBgrid1;
    // Reads the pixel at the middle of the first cell, two pixels below its top edge, after
    // converting from the viewport's coordinates to those of the form's picture.
    const auto cellBackground = [&](const QImage& picture, int row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 0));
        // Above the text, which may stand left or right in its cell.
        const QPoint inForm = grid.viewport()->mapTo(&form, QPoint(cell.center().x(), cell.top() + 2));
        return QColor(picture.pixel(inForm));
    };
    // Both bounds are included, since bottom() and right() of a QRect are its last row and column
    // of pixels.
    const auto distinctColours = [](const QImage& picture, const QRect& area) {
        std::set<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                colours.insert(picture.pixel(x, y));
        return colours.size();
    };
    const std::pair<QString, const char*> kinds[] = {{QStringLiteral("Planta de Personal "), "planta"},
                                                     {QStringLiteral("Informe General Planta "), "general"},
                                                     {QStringLiteral("Contratos"), "contratos"},
                                                     {QStringLiteral("Encargos"), "encargos"}};
    for (const auto& [report, file] : kinds) {
        SCOPED_TRACE(report.toStdString());
        started.chooseReport(report);
        started.select();
        // Rows 1 to 3 are sampled below, so there must be at least four.
        ASSERT_GE(grid.model()->rowCount(), 4);
        // Parks the current cell on row 0, which is not sampled, so its highlight cannot hide a
        // stripe.
        grid.setCurrentIndex(grid.model()->index(0, 0));
        QApplication::processEvents();
        const QImage picture = form.grab().toImage();
        // Odd rows take ColorFilaB and even rows ColorFilaA, counting from 0.
        EXPECT_EQ(cellBackground(picture, 1), grid.ColorFilaB());
        EXPECT_EQ(cellBackground(picture, 2), grid.ColorFilaA());
        EXPECT_EQ(cellBackground(picture, 3), grid.ColorFilaB());
        // The one visible selection button is drawn with its caption, not as an empty box.
        const TKSDBQbe* selection = nullptr;
        for (const TKSDBQbe* each : {form.KSDBQbe1, form.KSDBQbe2, form.KSDBQbe3})
            if (each->isVisible())
                selection = each;
        ASSERT_NE(selection, nullptr);
        const QRect button(selection->mapTo(&form, QPoint(0, 0)), selection->size());
        // Trims four pixels from each side to leave the frame out. A plain fill has very few
        // colours, while the drawn caption brings in more than three.
        EXPECT_GT(distinctColours(picture, button.adjusted(4, 4, -4, -4)), 3u);
        // Empty when the variable is not set, and then nothing is written.
        const QString folder = qEnvironmentVariable("KPSLISTA_RENDER_DIR");
        if (!folder.isEmpty())
            picture.save(QDir(folder).filePath(QStringLiteral("pslista-%1.png").arg(QString::fromLatin1(file))));
    }
    EXPECT_EQ(started.errors(), QStringList());
}

// The host's frame through CambiarTamano: at the drawn size every control stands where it
// was drawn; larger, the grid takes the room (more rows show), the boxes above it the
// width, the accept panel stays centred below the grid and the company's name fits its
// panel; smaller, the drawn layout stays and the scroll box scrolls.
TEST_F(ReportSelectionForm, TheGridTakesTheRoomTheHostGivesAndTheDrawnPlacesHoldAtTheDrawnSize)
{
    ScriptedDialogs dialogs;
    // Declared before started and so destroyed after it. In the other order the host would delete
    // the form, by then its child, while started still held it.
    QWidget host;
    host.resize(1920, 1080);
    const StartedForm started(march15_);
    TFrmPsLista& form = started.form();
    form.setParent(&host);
    host.show();
    started.select();
    const TVarselDBgrid& grid = *form.VarselDBgrid1;
    // Whole rows that fit in the viewport, whatever the number of records. An empty grid has no
    // row 0 to give a height, which the row count asserted below rules out.
    const auto rowsShown = [&] { return grid.viewport()->height() / grid.rowHeight(0); };
    struct Drawn {
        const QWidget* control;
        QRect designed;
        QSize growsBy1278x882; // by (604, 373), the extra of a 1280 x 900 frame
    };
    // The extra width is 1278 - 674 = 604 and the extra height 882 - 509 = 373. RadioGroup1 and
    // GroupBox2 stand side by side and take half of the width each, 302 and 302, while the grid
    // alone takes the height. The date box and the check box keep their size.
    const Drawn drawn[] = {
        {form.EdtTitulo, {29, 24, 584, 22}, {604, 0}},
        {form.GroupBox1, {31, 52, 582, 58}, {604, 0}},
        {form.RadioGroup1, {29, 116, 362, 64}, {302, 0}},
        {form.GroupBox2, {397, 116, 216, 64}, {302, 0}},
        {form.VarselDBgrid1, {31, 186, 582, 120}, {604, 373}},
        {form.EdtFecInic, {132, 33, 121, 22}, {0, 0}},
        {form.chkReportes, {69, 25, 116, 26}, {0, 0}},
    };
    const auto inParent = [](const QWidget* control) { return control->geometry(); };
    ASSERT_GT(grid.model()->rowCount(), 40);

    // The height comes first, then the width. The form takes 18 off the height and 2 off the
    // width, so 527 by 676 gives the drawn size of 674 wide and 509 high.
    form.CambiarTamano(509 + 18, 674 + 2);
    QApplication::processEvents();
    ASSERT_EQ(form.size(), QSize(674, 509));
    for (const Drawn& each : drawn) {
        SCOPED_TRACE(each.control->objectName().toStdString());
        EXPECT_EQ(inParent(each.control), each.designed);
    }
    // Centred already at the drawn size: (674 - 238) / 2 = 218.
    EXPECT_EQ(inParent(form.PnlOkCancel), QRect(218, 313, 238, 43));
    const int rowsAtDrawnSize = rowsShown();
    EXPECT_FALSE(form.ScBFrm->verticalScrollBar()->isVisible());
    EXPECT_EQ(form.PD->width(), 266);

    form.CambiarTamano(900, 1280);
    QApplication::processEvents();
    ASSERT_EQ(form.size(), QSize(1278, 882));
    for (const Drawn& each : drawn) {
        SCOPED_TRACE(each.control->objectName().toStdString());
        const QRect grown = inParent(each.control);
        EXPECT_EQ(grown.size(), each.designed.size() + each.growsBy1278x882);
        // The boxes above the grid grow only sideways, so no control in the table moves down.
        EXPECT_EQ(grown.top(), each.designed.top());
    }
    // Pushed right by the 302 pixels that its neighbour RadioGroup1 has gained.
    EXPECT_EQ(inParent(form.GroupBox2).left(), 397 + 302);
    const QRect accept = inParent(form.PnlOkCancel);
    // The panel moves down by exactly what the grid gained, to 686, and so keeps its distance
    // below it.
    EXPECT_EQ(accept.top(), 313 + 373);
    EXPECT_GT(accept.top(), inParent(&grid).bottom());
    EXPECT_EQ(accept.left(), (1278 - 238) / 2);
    // With rows 25 pixels high, 373 / 25 gives 14, so at least 13 more rows must fit; one row is
    // allowed as slack.
    EXPECT_GE(rowsShown(), rowsAtDrawnSize + 373 / grid.rowHeight(0) - 1);
    // A label narrower than its size hint would cut the company's name.
    EXPECT_GE(form.dbtEmpresa->width(), form.dbtEmpresa->sizeHint().width()) << form.dbtEmpresa->text().toStdString();
    // The status panels share the extra width: the hints a third, the company's name the rest.
    EXPECT_GT(form.PD->width(), 266);
    EXPECT_GT(form.pnlEmpresa->width(), form.PD->width());

    // Smaller than drawn: the drawn places, reached by scrolling.
    form.CambiarTamano(300 + 18, 500 + 2);
    QApplication::processEvents();
    for (const Drawn& each : drawn) {
        SCOPED_TRACE(each.control->objectName().toStdString());
        // Back at the drawn geometry after having been enlarged; the controls are neither squeezed
        // nor left at their larger size.
        EXPECT_EQ(inParent(each.control), each.designed);
    }
    EXPECT_TRUE(form.ScBFrm->verticalScrollBar()->isVisible());
    EXPECT_EQ(started.errors(), QStringList());
}

} // namespace
