// The calculated fields of the staff and acting-assignment reports on the real in-process
// server: a company of its own with temporary replacements, replacements within and
// outside the period, unknown and lower-case assignment types and names too long for
// their fields; and the number of requests a selection costs, counted at the server.

#include "reports/CountingServer.h"
#include "support/QtPrinters.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/format/DateTime.h"
#include "reports/ReportDataModule.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using platform::ClientDataSet;
using platform::Variant;
using test_support::CountingServer;
using test_support::DatabaseFile;
using test_support::DemoServer;

namespace {

// The fixture's own company. Its employees are 7701 to 7704, and the assignments below belong to
// it alone.
constexpr int kCompany = 77;
// A company with an employee whose identification is 0.
constexpr int kZeroCompany = 78;

// Writes the rows that the holders refer to: the two positions' titles, cost centre 1 and level 1
// of tree 1. arg() replaces every %1 at once, also inside a number, so company 77 gets 90077 as
// its NIT_EMPR.
QString companySql(int company)
{
    return QStringLiteral(
               "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) VALUES (%1, 'REEMPL', 'Reemplazos S.A.', 900%1, 1);"
               "INSERT INTO BI_CARGO (COD_EMPR, COD_CARG, NOM_CARG, COD_NIVE) VALUES (%1, 'ANA001', 'Analista de Nómina', '01');"
               "INSERT INTO BI_CARGO (COD_EMPR, COD_CARG, NOM_CARG, COD_NIVE) VALUES (%1, 'COO001', 'Coordinadora de Proyectos Especiales', '02');"
               "INSERT INTO GN_CCOST (COD_EMPR, COD_CCOS, NOM_CCOS) VALUES (%1, 1, 'Administración');"
               "INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, IDE_NIVE, COD_NIVE, NOM_NIVE) VALUES (%1, 1, 1, 1, 1, 1, 'Gerencia');"
               "INSERT INTO GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV, NUM_NIVE, IDE_NIVE, COD_NIVE) VALUES (%1, 1, 1, 1, 1, 1, 1);")
        .arg(company);
}

// The names are read as UTF-8 because they may carry accents, as in "Sin Identificación". Both go
// into one arg() call, so a marker inside the first name could not be filled with the second.
QString employeeSql(int company, int employee, const char* firstName, const char* lastName)
{
    return QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (%1, %2, '%3', '%4');")
        .arg(company)
        .arg(employee)
        .arg(QString::fromUtf8(firstName), QString::fromUtf8(lastName));
}

// An employee who holds position `position` under contract 'C1'.
QString holderSql(int company, int employee, const char* firstName, const char* lastName, int position,
                  const char* title, const char* temporaryReplacement)
{
    // The position number is written both to AC_PLANT and to the contract in NM_CONTR, which ties
    // the two rows together. The temporary replacement stands without quotes in the statement, so
    // the text "NULL" becomes a real null and "7703" a number.
    return employeeSql(company, employee, firstName, lastName)
        + QStringLiteral("INSERT INTO AC_PLANT (COD_EMPR, RMT_PLAN, COD_EMPL, COD_CARG, COD_ESCA, TIP_CARG, COD_CCOS, "
                         "COD_ARBO, IDE_ARBO, RMT_NIVE, COD_RTEM) VALUES (%1, %3, %2, '%4', 'ACTIV', 'P', 1, 1, 1, 1, %5);"
                         "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, TIP_CONT, COD_CARG, COD_CCOS, FEC_CONT, "
                         "FEC_INGR, COD_ARBO, IDE_ARBO, RMT_NIVE, RMT_PLAN, SUE_BASI, IND_SIND, IND_ACTI) VALUES (%1, %2, "
                         "'C1', 'F', '%4', 1, '2020-01-01 00:00:00', '2020-01-01 00:00:00', 1, 1, 1, %3, 3000000, 'N', 'A');")
              .arg(company)
              .arg(employee)
              .arg(position)
              .arg(QString::fromLatin1(title), QString::fromLatin1(temporaryReplacement));
}

// One row of nm_encar: the employee `acting` fills the place of the employee `replaced` from
// `starts` to `ends`.
struct Assignment {
    int acting;
    // Tells apart the assignments of one acting employee under the same contract: 7702 has numbers
    // 1 and 2.
    int sequence;
    const char* type;
    int replaced;
    // Must be the position that holderSql gave to the replaced employee. It is written to both
    // RMT_PLAN and RMT_PLAR, and the title likewise goes to two columns.
    int replacedPosition;
    const char* replacedTitle;
    const char* starts;
    const char* ends;
};

QString assignmentSql(const Assignment& each)
{
    // The arguments follow the numbers of the markers, not their place in the text: %5, the
    // replaced employee, stands after %6 and %7 in the statement but is filled before them.
    return QStringLiteral("INSERT INTO nm_encar (COD_EMPR, COD_EMPL, NRO_CONT, SEC_ENCA, TIP_ENCA, RMT_PLAN, COD_CARG, "
                          "COD_ESCA, COD_EMRE, COD_CARR, RMT_PLAR, FEC_INIC, FEC_FINA, IND_ESTA, SUE_BASI, SUE_BASR) "
                          "VALUES (%1, %2, 'C1', %3, '%4', %6, '%7', 'ENCAR', %5, '%7', %6, '%8', '%9', 'A', 3000000, "
                          "3500000);")
        .arg(kCompany)
        .arg(each.acting)
        .arg(each.sequence)
        .arg(QString::fromLatin1(each.type))
        .arg(each.replaced)
        .arg(each.replacedPosition)
        .arg(QString::fromLatin1(each.replacedTitle), QString::fromLatin1(each.starts), QString::fromLatin1(each.ends));
}

QString fixtureSql()
{
    QString sql = companySql(kCompany);
    sql += holderSql(kCompany, 7701, "Ana", "Arias", 1, "ANA001", "NULL");
    // Bruno is the one holder of this company whose temporary replacement can be found: 7703 is
    // Carla, entered just below.
    sql += holderSql(kCompany, 7702, "Bruno", "Bernal", 2, "ANA001", "7703");
    // A temporary replacement who is nobody of the company.
    sql += holderSql(kCompany, 7703, "Carla", "Castro", 3, "ANA001", "7799");
    // 25 and 22 characters: the replaced-employee fields keep 20.
    sql += holderSql(kCompany, 7704, "Maximiliana Esperanza Sol", "De la Torre Villalobos", 4, "COO001", "NULL");
    for (const Assignment& each : {
             // 7702 is replaced twice in March, by 7704 from the 1st and by 7703 from the 5th.
             // 7701 is replaced in January only, and the assignment to 7704 runs on into April.
             // The types cover two known ones, a lower-case "d" and the unknown "X".
             Assignment{7703, 1, "D", 7702, 2, "ANA001", "2024-03-05 00:00:00", "2024-03-20 00:00:00"},
             Assignment{7704, 1, "T", 7702, 2, "ANA001", "2024-03-01 00:00:00", "2024-03-04 00:00:00"},
             Assignment{7701, 1, "d", 7704, 4, "COO001", "2024-03-10 00:00:00", "2024-04-10 00:00:00"},
             Assignment{7702, 1, "X", 7703, 3, "ANA001", "2024-03-12 00:00:00", "2024-03-15 00:00:00"},
             Assignment{7702, 2, "F", 7701, 1, "ANA001", "2024-01-02 00:00:00", "2024-01-31 00:00:00"},
         })
        sql += assignmentSql(each);

    sql += companySql(kZeroCompany);
    // Employee 0 has no position or contract, so he is not a row of the staff list and can only
    // turn up as somebody's replacement.
    sql += employeeSql(kZeroCompany, 0, "Cero", "Sin Identificación");
    sql += holderSql(kZeroCompany, 7801, "Diana", "Duarte", 1, "ANA001", "NULL");
    return sql;
}

// The selection form as the calculated fields read it.
class Selection : public ReportSelection {
public:
    // The tests set the members below directly. The module keeps a pointer to this object, so a
    // later change is seen without handing it over again.
    int reportKindIndex() const override { return kind; }
    double periodStart() const override { return start; }
    double periodEnd() const override { return end; }
    QString periodText() const override { return QString(); }
    QString CodUsua() const override { return QString(); }

    // 0 is the staff report, which names temporary replacements; 1 is the general report, which
    // names replacements within the period.
    int kind = 0;
    // March 2024, the month most of the fixture's assignments fall in. One test moves both ends to
    // January.
    double start = platform::encodeDate(2024, 3, 1);
    double end = platform::encodeDate(2024, 3, 31);
};

// The walks are run both ways because the calculated values must not depend on whether controls
// follow the movement.
enum class Controls { Enabled, Disabled };

// Row key -> the given fields of the row, read while moving through every row.
using Rows = std::map<double, QStringList>;

// Reads the fields at each row in turn, which makes the data set calculate them there, and
// collects them by key so that the order of the rows does not matter to the comparison. A second
// row with the same key would replace the first.
Rows walk(ClientDataSet& dataSet, const char* keyField, const QStringList& fields, Controls controls)
{
    if (controls == Controls::Disabled)
        dataSet.disableControls();
    Rows rows;
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        QStringList values;
        for (const QString& name : fields)
            values << dataSet.fieldByName(name).asString();
        rows[dataSet.fieldByName(QString::fromLatin1(keyField)).asFloat()] = values;
    }
    // Undoes the call above, so that the next walk over the same data set starts with its controls
    // as they were.
    if (controls == Controls::Disabled)
        dataSet.enableControls();
    return rows;
}

// The values of an expected row stand in the order of these lists, so a change here has to be made
// in the tables of the tests as well.
const QStringList kTemporaryFields = {QStringLiteral("DtfNomRtem"), QStringLiteral("DtfApeRTem")};
const QStringList kReplacementFields = {QStringLiteral("DtfIdEmRe"), QStringLiteral("DtfNomEmRe"),
                                        QStringLiteral("DtfApeEmRe")};
const QStringList kAssignmentFields = {QStringLiteral("DtfNmbTipEnca"), QStringLiteral("DtfNomEmaReem"),
                                       QStringLiteral("DtfApeEmaReem"), QStringLiteral("DtfNomCarEmaReem")};

// Size is counted in positions that have an employee; vacant ones do not add to it. Taking [0][0]
// needs at least one such position in the database.
int largestCompany(const QString& databasePath)
{
    return DatabaseFile::query(databasePath, QStringLiteral("SELECT COD_EMPR FROM AC_PLANT WHERE COD_EMPL IS NOT NULL "
                                                            "GROUP BY COD_EMPR ORDER BY COUNT(*) DESC LIMIT 1"))[0][0]
        .toInt();
}

platform::Param param(const char* name, platform::ParamType type, const Variant& value)
{
    return platform::Param{QString::fromLatin1(name), type, platform::ParamDirection::Input, value};
}

// A value as the comparison below reads it: identifications as whole numbers.
QString text(const Variant& value)
{
    // Without decimals 7703.0 reads "7703". Both sides of the comparison go through this function,
    // so a difference in number format cannot make them differ.
    if (value.kind() == platform::VariantKind::Double)
        return QString::number(value.toDouble(), 'f', 0);
    return value.toStringOrEmpty();
}

// Server, database and connection are made once for all the tests, while the counter, the
// selection and the module are new for each, so no counts or stored answers carry over.
class CalculatedFields : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new DemoServer();
        // The fixture rows are written before the first connection is made.
        DatabaseFile::execute(server_->databasePath(), fixtureSql());
        // release() gives the connection up to the raw pointer, so TearDownTestSuite has to delete
        // it.
        connection_ = server_->connect().release();
    }
    static void TearDownTestSuite()
    {
        // The connection goes before the server it was made by.
        delete connection_;
        delete server_;
    }

    void SetUp() override
    {
        // The module talks to the counter instead of the server itself, so that its requests can
        // be counted.
        module.setRemoteServer(counting);
        module.setReportSelection(&selection);
    }

    void openStaff(int company, int kind)
    {
        // Set before open(), because opening already asks the look-up that belongs to the kind of
        // report.
        selection.kind = kind;
        // A test may open the staff twice. Closing first makes the second open() run the query
        // with the new company and period.
        module.QryLisPlanta->close();
        module.QryLisPlanta->paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(static_cast<qint16>(company));
        module.QryLisPlanta->open();
    }

    void openAssignments()
    {
        SClientDataSet& assignments = *module.QryLisEncar;
        assignments.close();
        // The period comes from the same selection object the module reads, so the rows and the
        // calculated fields speak of the same dates.
        assignments.paramByName(QStringLiteral("PFEC_INIC")).setAsDate(selection.start);
        assignments.paramByName(QStringLiteral("PFEC_FINA")).setAsDate(selection.end);
        assignments.paramByName(QStringLiteral("PSMCOD_EMPR")).setAsSmallInt(static_cast<qint16>(kCompany));
        assignments.open();
    }

    static inline DemoServer* server_ = nullptr;
    static inline SDCOMConnection* connection_ = nullptr;

    // SetUpTestSuite has run before any fixture is built, so connection_ is set here. The counter
    // and the selection are declared before the module and therefore destroyed after it, while it
    // still points to them.
    const std::shared_ptr<CountingServer> counting = std::make_shared<CountingServer>(connection_->appServer());
    Selection selection;
    TDtmPsLista module;
};

TEST_F(CalculatedFields, TemporaryReplacementIsNamedOnlyInTheStaffReport)
{
    openStaff(kCompany, 0);
    // 7703 does have a temporary replacement, 7799, but the company has no such employee: the
    // names stay blank and no error is raised.
    const Rows expected = {
        {7701, {"", ""}},             // no temporary replacement
        {7702, {"Carla", "Castro"}},
        {7703, {"", ""}},             // a replacement who is nobody of the company
        {7704, {"", ""}},
    };
    EXPECT_EQ(walk(*module.QryLisPlanta, "COD_EMPL", kTemporaryFields, Controls::Disabled), expected);
    // The replacement within the period belongs to the general report only.
    const Rows none = {{7701, {"", "", ""}}, {7702, {"", "", ""}}, {7703, {"", "", ""}}, {7704, {"", "", ""}}};
    // The assignments of March are in the database all the same; it is the kind 0 that keeps these
    // fields blank.
    EXPECT_EQ(walk(*module.QryLisPlanta, "COD_EMPL", kReplacementFields, Controls::Enabled), none);
}

TEST_F(CalculatedFields, AnEmptyTemporaryReplacementIsLookedUpAsZero)
{
    openStaff(kZeroCompany, 0);
    // Diana's COD_RTEM is null and is looked up as 0, which here is a real employee. In company 77
    // nobody has the number 0, so the same null gives blanks there.
    const Rows expected = {{7801, {"Cero", "Sin Identificación"}}};
    EXPECT_EQ(walk(*module.QryLisPlanta, "COD_EMPL", kTemporaryFields, Controls::Disabled), expected);
}

TEST_F(CalculatedFields, ReplacementWithinThePeriodIsTheLatestAndFollowsTheStoredPeriod)
{
    openStaff(kCompany, 1);
    // For 7702 the candidates are 7704 from the 1st and 7703 from the 5th of March, so Carla is
    // shown. 7704 keeps Ana although her assignment ends on 10 April, after the period: an overlap
    // is enough.
    const Rows march = {
        {7701, {"", "", ""}}, // replaced in January only
        {7702, {"7703", "Carla", "Castro"}}, // replaced twice in March: the later start wins
        {7703, {"7702", "Bruno", "Bernal"}},
        {7704, {"7701", "Ana", "Arias"}},
    };
    EXPECT_EQ(walk(*module.QryLisPlanta, "COD_EMPL", kReplacementFields, Controls::Disabled), march);
    const Rows none = {{7701, {"", ""}}, {7702, {"", ""}}, {7703, {"", ""}}, {7704, {"", ""}}};
    EXPECT_EQ(walk(*module.QryLisPlanta, "COD_EMPL", kTemporaryFields, Controls::Enabled), none);

    // Accept stores the new period, then the report opens the query again.
    selection.start = platform::encodeDate(2024, 1, 1);
    selection.end = platform::encodeDate(2024, 1, 31);
    openStaff(kCompany, 1);
    // Only the assignment of 7702 from 2 to 31 January falls in this period. The blanks in the
    // other rows show that no answer of March was kept.
    const Rows january = {
        {7701, {"7702", "Bruno", "Bernal"}},
        {7702, {"", "", ""}},
        {7703, {"", "", ""}},
        {7704, {"", "", ""}},
    };
    EXPECT_EQ(walk(*module.QryLisPlanta, "COD_EMPL", kReplacementFields, Controls::Disabled), january);
}

// The fields keep 20 characters: "Maximiliana Esperanza Sol" becomes "Maximiliana Esperanz" and
// the title ends at "Proy". A type that is not known gives one blank, not an empty text, and "d"
// is not taken for "D". The January assignment of 7702 is outside the period and has no row.
const Rows kMarchAssignments = {
    {7701, {" ", "Maximiliana Esperanz", "De la Torre Villalob", "Coordinadora de Proy"}}, // type "d"
    {7702, {" ", "Carla", "Castro", "Analista de Nómina"}},                               // type "X"
    {7703, {"Diferencias de Cargos", "Bruno", "Bernal", "Analista de Nómina"}},
    {7704, {"Total", "Bruno", "Bernal", "Analista de Nómina"}},
};

TEST_F(CalculatedFields, EveryAssignmentShowsItsTypeAndItsOwnReplacedEmployee)
{
    openAssignments();
    EXPECT_EQ(walk(*module.QryLisEncar, "cod_empl", kAssignmentFields, Controls::Disabled), kMarchAssignments);
    EXPECT_EQ(walk(*module.QryLisEncar, "cod_empl", kAssignmentFields, Controls::Enabled), kMarchAssignments);

    // A grid reads rows without moving to them, last row first.
    Rows read;
    // Going backwards by index, the current row never matches the order of reading. A look-up tied
    // to the current row instead of the row being read would show the wrong employee.
    for (int index = module.QryLisEncar->visibleRecordCount() - 1; index >= 0; --index) {
        // The fields are read inside the callback, while the data set stands on the record asked
        // for.
        module.QryLisEncar->readRecord(index, [&] {
            QStringList values;
            for (const QString& name : kAssignmentFields)
                values << module.QryLisEncar->fieldByName(name).asString();
            read[module.QryLisEncar->fieldByName(QStringLiteral("cod_empl")).asFloat()] = values;
        });
    }
    EXPECT_EQ(read, kMarchAssignments);
}

TEST_F(CalculatedFields, QryEmaReemFollowsTheCurrentAssignment)
{
    openAssignments();
    SClientDataSet& assignments = *module.QryLisEncar;
    SClientDataSet& replaced = *module.QryEmaReem;
    // The walk reads QryEmaReem at each stop, without opening it or setting its parameters:
    // following the assignment is the module's work.
    for (assignments.first(); !assignments.eof(); assignments.next()) {
        const double employee = assignments.fieldByName(QStringLiteral("COD_EMRE")).asFloat();
        SCOPED_TRACE(QStringLiteral("assignment of %1").arg(assignments.fieldByName(QStringLiteral("cod_empl")).asString()).toStdString());
        // Stops the test here, because the checks below read fields that a closed data set cannot
        // give.
        ASSERT_TRUE(replaced.active());
        EXPECT_EQ(replaced.paramByName(QStringLiteral("PCOD_EMPR")).asInteger(), kCompany);
        EXPECT_EQ(replaced.paramByName(QStringLiteral("PCOD_EMRE")).asInteger(), static_cast<qint32>(employee));
        EXPECT_EQ(replaced.fieldByName(QStringLiteral("COD_EMRE")).asFloat(), employee);
        // The calculated name is cut to 20 characters and the query's is whole, so the first can
        // only be the beginning of the second, as with "Maximiliana Esperanz".
        EXPECT_TRUE(replaced.fieldByName(QStringLiteral("nom_empl"))
                        .asString()
                        .startsWith(assignments.fieldByName(QStringLiteral("DtfNomEmaReem")).asString()));
    }
}

TEST_F(CalculatedFields, AStaffSelectionAsksTheServerTwiceWhateverItsSize)
{
    const int largest = largestCompany(server_->databasePath());
    // Indexed by the kind of report: 0 looks up temporary replacements, 1 replacements within the
    // period.
    const char* const listForms[] = {"DtsPBusNomRtemLista", "DtsPBusEmpReemLista"};
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        counting->reset();
        openStaff(largest, kind);
        // Gives the counts below their meaning: with more than 100 rows, one look-up per row would
        // cost more than 100 requests instead of one.
        ASSERT_GT(module.QryLisPlanta->recordCount(), 100);
        // Both walks read all the calculated fields, including those the report leaves blank.
        // Neither walk may add a request.
        walk(*module.QryLisPlanta, "COD_EMPL", kTemporaryFields + kReplacementFields, Controls::Disabled);
        walk(*module.QryLisPlanta, "COD_EMPL", kTemporaryFields + kReplacementFields, Controls::Enabled);
        // The staff rows, and the server's look-up of all of them at once.
        EXPECT_EQ(counting->requests(QStringLiteral("DtsPLisPlanta")), 1);
        EXPECT_EQ(counting->requests(QString::fromLatin1(listForms[kind])), 1);
        // The total also rules out requests to providers not named above.
        EXPECT_EQ(counting->requests(), 2);
    }
    // Another opening asks again: the answers belong to the opening.
    counting->reset();
    openStaff(largest, 1);
    // No row is read here, so both requests, the rows and their look-up, come from the opening
    // itself.
    EXPECT_EQ(counting->requests(), 2);
}

TEST_F(CalculatedFields, AssignmentsAskOncePerReplacedEmployee)
{
    openAssignments();
    walk(*module.QryLisEncar, "cod_empl", kAssignmentFields, Controls::Enabled);
    walk(*module.QryLisEncar, "cod_empl", kAssignmentFields, Controls::Disabled);
    // Going back to rows already seen must be answered from what was kept, without a new request.
    module.QryLisEncar->last();
    module.QryLisEncar->first();
    EXPECT_EQ(counting->requests(QStringLiteral("DtsPLisEncar")), 1);
    // 7702 is replaced twice, 7703 and 7704 once.
    EXPECT_EQ(counting->requests(QStringLiteral("DtsPEmaReem")), 3);
    // One request for the rows and three for the replaced employees: the four assignments of March
    // name 7702 twice.
    EXPECT_EQ(counting->requests(), 4);
}

TEST_F(CalculatedFields, ARowTheOpeningDidNotShowIsLookedUpAloneThroughQryBusNomRtem)
{
    SClientDataSet& staff = *module.QryLisPlanta;
    // Set before the opening, so that 7702 is hidden while the look-up of the shown rows is made.
    // The function returns true for the rows to keep.
    staff.setFilter([](ClientDataSet& row) { return row.fieldByName(QStringLiteral("COD_EMPL")).asFloat() != 7702; });
    staff.setFiltered(true);
    openStaff(kCompany, 0);
    walk(staff, "COD_EMPL", kTemporaryFields, Controls::Disabled);
    // The rows that were shown have their answers from the list look-up, so the single one has not
    // been used so far.
    EXPECT_EQ(counting->requests(QStringLiteral("DtsPBusNomRtem")), 0);

    // Lifting the filter brings 7702 back without a new opening, and so without an answer prepared
    // for this row.
    staff.setFiltered(false);
    ASSERT_TRUE(staff.locate(QStringLiteral("COD_EMPL"), {Variant(7702.0)}));
    EXPECT_EQ(staff.fieldByName(QStringLiteral("DtfNomRtem")).asString(), QStringLiteral("Carla"));
    EXPECT_EQ(counting->requests(QStringLiteral("DtsPBusNomRtem")), 1);
    // Left open on its answer.
    ASSERT_TRUE(module.QryBusNomRtem->active());
    // The number asked for is the replacement's, 7703, and not that of the row, 7702.
    EXPECT_EQ(module.QryBusNomRtem->paramByName(QStringLiteral("PFLCOD_EMPL")).asFloat(), 7703.0);
    EXPECT_EQ(module.QryBusNomRtem->fieldByName(QStringLiteral("ape_empl")).asString(), QStringLiteral("Castro"));
}

// The look-ups of a whole opening give, row by row, what the server's own look-up of
// each employee gives: the demo's largest company in the demo's month.
TEST_F(CalculatedFields, AnswersAreTheServersLookUpsOfEachEmployee)
{
    using platform::ParamType;
    // Asks one provider for one employee and returns the named columns of its first row as text.
    // The request goes to the server behind the counter and past the module, so the expected
    // values owe nothing to the code under test.
    const auto serverFirstRow = [this](const char* provider, std::vector<platform::Param> params,
                                       const QStringList& columns) {
        platform::ProviderRequest request;
        request.params = std::move(params);
        const platform::DataPacket packet = counting->real().getRecords(QString::fromLatin1(provider), request);
        QStringList values;
        for (const QString& column : columns) {
            QString value;
            // A packet without rows leaves each value empty, the same as a calculated field that
            // found nobody.
            for (std::size_t index = 0; packet.rowCount() > 0 && index < packet.fields.size(); ++index) {
                // Column names are compared without case, since the spelling asked for need not be
                // the one the provider returns.
                if (packet.fields[index].name.compare(column, Qt::CaseInsensitive) == 0)
                    value = text(packet.cell(0, index));
            }
            values << value;
        }
        return values;
    };
    SClientDataSet& staff = *module.QryLisPlanta;
    const auto rowValues = [&staff](const QStringList& fields) {
        QStringList values;
        for (const QString& name : fields)
            values << text(staff.fieldByName(name).value());
        return values;
    };

    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        openStaff(largestCompany(server_->databasePath()), kind);
        int found = 0;
        for (staff.first(); !staff.eof(); staff.next()) {
            const Variant company(static_cast<qint16>(staff.fieldByName(QStringLiteral("COD_EMPR")).asInteger()));
            QStringList expected;
            QStringList actual;
            if (kind == 0) {
                // The number is read with asFloat() from a COD_RTEM that may be null, so an
                // employee without a temporary replacement is looked up as 0 here too.
                expected = serverFirstRow("DtsPBusNomRtem",
                                          {param("PSMCOD_EMPR", ParamType::SmallInt, company),
                                           param("PFLCOD_EMPL", ParamType::Float,
                                                 Variant(staff.fieldByName(QStringLiteral("COD_RTEM")).asFloat()))},
                                          {QStringLiteral("nom_empl"), QStringLiteral("ape_empl")});
                actual = rowValues(kTemporaryFields);
            } else {
                // The employee is now the one being replaced, hence COD_EMPL and not COD_RTEM, and
                // the period limits which assignments count.
                expected = serverFirstRow("DtsPBusEmpReem",
                                          {param("PFEC_INIC", ParamType::Date, Variant::fromDate(selection.start)),
                                           param("PFEC_FINA", ParamType::Date, Variant::fromDate(selection.end)),
                                           param("PSMCOD_EMPR", ParamType::SmallInt, company),
                                           param("PFLCOD_EMPL", ParamType::Float,
                                                 Variant(staff.fieldByName(QStringLiteral("COD_EMPL")).asFloat()))},
                                          {QStringLiteral("COD_EMRE"), QStringLiteral("nom_empl"), QStringLiteral("ape_empl")});
                actual = rowValues(kReplacementFields);
            }
            // Stops at the first difference, naming the employee, so that one mistake does not
            // fill the output with a message per row.
            ASSERT_EQ(actual, expected) << "employee " << staff.fieldByName(QStringLiteral("COD_EMPL")).asString().toStdString();
            if (!expected.join(QString()).isEmpty())
                ++found;
        }
        // Blank equals blank, so the comparison would also pass if nobody had a replacement. At
        // least one row must have given a name or number.
        EXPECT_GT(found, 0) << "the comparison saw no replacement at all";
    }
}

} // namespace
