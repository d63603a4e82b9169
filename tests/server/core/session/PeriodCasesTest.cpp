// Which contracts and acting assignments the reports list for a period, run through the
// real in-process server on a company of its own: each case is one employee who holds a
// position, has one contract with the case's dates and, when the contract ends, acts under
// it with the same dates in place of one replaced colleague.

#include "support/server/ModuleStatements.h"
#include "server/core/sqlite/SqliteFixture.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"
#include "platform/format/DateTime.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using module_statements::QryLisContr;
using module_statements::QryLisEncar;
using module_statements::selectionText;
using platform::DataPacket;
using platform::Param;
using platform::ParamDirection;
using platform::ParamType;
using platform::ProviderRequest;
using platform::Variant;
using platform::VariantArray;

namespace {

// A company apart from the demo data, so the rows added here are the only ones the expected lists
// have to account for.
constexpr int kCompany = 9;
// The colleague being replaced, and also the base of the case codes: the cases are numbered
// upwards from the next code.
constexpr int kReplacedEmployee = 9000;

// The dates are texts that go into the SQL as they stand. Written year first and at fixed width,
// they also sort by date when compared as plain text, which the test of the replacement order
// relies on.
struct PeriodCase {
    const char* name;
    const char* starts;
    const char* ends; // nullptr: a contract without expiry; it has no acting assignment
    bool listed;      // touches the period 01/03/2024 - 31/03/2024
};

// Ordered by employee code, which the fixture gives in this order.
const std::vector<PeriodCase> cases = {
    {"starts within", "2024-03-10 00:00:00", "2024-06-30 00:00:00", true},
    {"ends within", "2024-02-15 00:00:00", "2024-03-10 00:00:00", true},
    {"covers the period", "2024-01-01 00:00:00", "2024-12-31 00:00:00", true},
    {"lies within", "2024-03-05 00:00:00", "2024-03-20 00:00:00", true},
    {"ends before, on the last day of February", "2024-01-01 00:00:00", "2024-02-29 00:00:00", false},
    {"starts after, on the day after the last", "2024-04-01 00:00:00", "2024-12-31 00:00:00", false},
    {"starts on the first day", "2024-03-01 00:00:00", "2024-09-30 00:00:00", true},
    {"ends on the first day", "2023-10-01 00:00:00", "2024-03-01 00:00:00", true},
    {"starts on the last day", "2024-03-31 00:00:00", "2024-12-31 00:00:00", true},
    // Dates are compared as stored: a time on the last day is later than that day.
    {"starts on the last day after midnight", "2024-03-31 10:30:00", "2024-12-31 00:00:00", false},
    {"ends on the last day", "2023-11-01 00:00:00", "2024-03-31 00:00:00", true},
    {"ends on the last day after midnight", "2023-12-01 00:00:00", "2024-03-31 17:00:00", true},
    {"open end, starts within", "2024-03-15 00:00:00", nullptr, true},
    // The expiry conditions are never true for an empty expiry date.
    {"open end, started before", "2023-01-01 00:00:00", nullptr, false},
};

// Case 0 is employee 9001 and case 13 is 9014. caseNames does the reverse, so both must change
// together.
int employeeOf(std::size_t caseIndex) { return kReplacedEmployee + 1 + static_cast<int>(caseIndex); }

// A null pointer becomes the bare word NULL, which leaves the column empty instead of storing a
// text. Nothing is escaped, so a value must not contain an apostrophe.
QString quoted(const char* value) { return value ? QStringLiteral("'%1'").arg(QString::fromLatin1(value)) : QStringLiteral("NULL"); }

QString fixtureSql()
{
    // The rows shared by the cases: the company, its position and structure, and the replaced
    // employee with a place in AC_PLANT. Each numbered marker is filled wherever it occurs, so one
    // company argument serves all these statements.
    QString sql = QStringLiteral(
        "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) VALUES (%1, 'PERIODOS', 'Periodos S.A.', 900900900, 1);"
        "INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('DEMO', %1);"
        "INSERT INTO BI_CARGO (COD_EMPR, COD_CARG, NOM_CARG, COD_NIVE) VALUES (%1, 'ANA001', 'Analista de Nómina', '01');"
        "INSERT INTO GN_CCOST (COD_EMPR, COD_CCOS, NOM_CCOS) VALUES (%1, 1, 'Administración');"
        "INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, IDE_NIVE, COD_NIVE, NOM_NIVE) VALUES (%1, 1, 1, 1, 1, 1, 'Gerencia');"
        "INSERT INTO GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV, NUM_NIVE, IDE_NIVE, COD_NIVE) VALUES (%1, 1, 1, 1, 1, 1, 1);"
        "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (%1, %2, 'Rosa', 'Reemplazada');"
        "INSERT INTO AC_PLANT (COD_EMPR, RMT_PLAN, COD_EMPL, COD_CARG, COD_CCOS, COD_ARBO, IDE_ARBO, RMT_NIVE) "
        "VALUES (%1, %2, %2, 'ANA001', 1, 1, 1, 1);")
                      .arg(kCompany)
                      .arg(kReplacedEmployee);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const PeriodCase& each = cases[index];
        const int employee = employeeOf(index);
        // The employee code doubles as RMT_PLAN, which gives each case a place of its own. The
        // start date fills both FEC_CONT and FEC_INGR. The case name is stored as the surname, so
        // it must not contain an apostrophe either.
        sql += QStringLiteral(
                   "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (%1, %2, 'Caso', '%3');"
                   "INSERT INTO AC_PLANT (COD_EMPR, RMT_PLAN, COD_EMPL, COD_CARG, COD_CCOS, COD_ARBO, IDE_ARBO, RMT_NIVE) "
                   "VALUES (%1, %2, %2, 'ANA001', 1, 1, 1, 1);"
                   "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, TIP_CONT, COD_CARG, COD_CCOS, FEC_CONT, FEC_INGR, "
                   "FEC_VENC, COD_ARBO, IDE_ARBO, RMT_NIVE, RMT_PLAN, SUE_BASI, IND_SIND, IND_ACTI) "
                   "VALUES (%1, %2, 'C1', 'F', 'ANA001', 1, %4, %4, %5, 1, 1, 1, %2, 2500000, 'N', 'A');")
                   .arg(kCompany)
                   .arg(employee)
                   .arg(QString::fromLatin1(each.name), quoted(each.starts), quoted(each.ends));
        // In this table COD_EMPL is the one who acts and COD_EMRE the one replaced, here always
        // 9000. Open-ended cases get no row, so they can appear among the contracts but not among
        // the assignments.
        if (each.ends)
            sql += QStringLiteral(
                       "INSERT INTO nm_encar (COD_EMPR, COD_EMPL, NRO_CONT, SEC_ENCA, TIP_ENCA, RMT_PLAN, COD_CARG, COD_EMRE, "
                       "COD_CARR, RMT_PLAR, FEC_INIC, FEC_FINA, IND_ESTA, SUE_BASI, SUE_BASR) "
                       "VALUES (%1, %2, 'C1', 1, 'T', %3, 'ANA001', %3, 'ANA001', %3, %4, %5, 'A', 2500000, 2800000);")
                       .arg(kCompany)
                       .arg(employee)
                       .arg(kReplacedEmployee)
                       .arg(quoted(each.starts), quoted(each.ends));
    }
    return sql;
}

Param date(const char* name, int year, int month, int day)
{
    return {QString::fromLatin1(name), ParamType::Date, ParamDirection::Input,
            Variant::fromDate(platform::encodeDate(year, month, day))};
}

// The default parameters of rows(). A test that needs one more works on a copy, because this
// vector is shared.
const std::vector<Param> marchOfTheCompany = {
    date("PFEC_INIC", 2024, 3, 1),
    date("PFEC_FINA", 2024, 3, 31),
    {QStringLiteral("PSMCOD_EMPR"), ParamType::SmallInt, ParamDirection::Input, Variant(static_cast<qint16>(kCompany))},
};

// The cases named by the employee codes in a column of the rows, in row order.
QStringList caseNames(const DataPacket& rows, const char* employeeColumn)
{
    const auto column = std::find_if(rows.fields.begin(), rows.fields.end(), [&](const platform::FieldDescriptor& f) {
        return f.name.compare(QString::fromLatin1(employeeColumn), Qt::CaseInsensitive) == 0;
    });
    // Reports the missing column and returns no names, so the caller's comparison fails as well
    // unless it expected none.
    if (column == rows.fields.end()) {
        ADD_FAILURE() << "no column " << employeeColumn;
        return {};
    }
    QStringList names;
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        const int employee = rows.cell(row, static_cast<std::size_t>(column - rows.fields.begin())).toInt();
        // Undoes employeeOf: 9004 gives index 3, "lies within". The replaced employee, 9000, gives
        // -1.
        const int index = employee - kReplacedEmployee - 1;
        // A code outside the cases is kept as "employee 9000" rather than dropped, so an
        // unexpected row shows up in the failure message.
        names << (index >= 0 && static_cast<std::size_t>(index) < cases.size()
                      ? QString::fromLatin1(cases[static_cast<std::size_t>(index)].name)
                      : QStringLiteral("employee %1").arg(employee));
    }
    return names;
}

// For comparisons where the order of the rows does not matter. It takes a copy, so the caller's
// list keeps its order.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// With withAssignment set, open-ended cases are left out because they have no acting assignment.
// That makes 10 names for contracts and 9 for assignments; the difference is "open end, starts
// within".
QStringList expectedNames(bool withAssignment)
{
    QStringList names;
    for (const PeriodCase& each : cases)
        if (each.listed && (each.ends || !withAssignment))
            names << QString::fromLatin1(each.name);
    return names;
}

// One server and one connection serve all the tests, which is possible because the tests only
// read. A test that changed rows would alter what the others see.
class PeriodCases : public ::testing::Test {
protected:
    // The order matters: the server provides the database path, the rows are written to that
    // database before the connection is made, and the company is set on the connection last, for
    // use by all the tests.
    static void SetUpTestSuite()
    {
        server_ = new test_support::DemoServer();
        test_support::rawExec(server_->databasePath(), fixtureSql().toUtf8().constData());
        connection_ = server_->connect().release();
        // The method takes one argument that is itself an array, here holding just the company
        // number.
        std::vector<Variant> company{Variant(VariantArray::of({Variant(static_cast<qint32>(kCompany))}))};
        connection_->appServer()->invoke(QStringLiteral("AsignaEmpresa"), company);
    }
    static void TearDownTestSuite()
    {
        // The connection goes first, while the server that gave it still exists. Both are owned
        // through plain pointers, connect() having been released in the set-up.
        delete connection_;
        delete server_;
    }

    // Selections pass their statement as commandText; the look-up by replaced employee passes an
    // empty text and relies on the provider alone.
    static DataPacket rows(const QString& provider, const QString& commandText, std::vector<Param> params = marchOfTheCompany)
    {
        ProviderRequest request;
        request.commandText = commandText;
        request.params = std::move(params);
        return connection_->appServer()->getRecords(provider, request);
    }

    static inline test_support::DemoServer* server_ = nullptr;
    static inline SDCOMConnection* connection_ = nullptr;
};

TEST_F(PeriodCases, ContractsAreListedWhenTheyTouchThePeriod)
{
    EXPECT_EQ(sorted(caseNames(rows(QStringLiteral("DtsPLisContr"), QryLisContr), "cod_empl")), sorted(expectedNames(false)));
}

// The assignments carry the same dates as the contracts, so the same cases are expected, less the
// open-ended ones.
TEST_F(PeriodCases, ActingAssignmentsAreListedWhenTheyTouchThePeriod)
{
    EXPECT_EQ(sorted(caseNames(rows(QStringLiteral("DtsPLisEncar"), QryLisEncar), "cod_empl")), sorted(expectedNames(true)));
}

TEST_F(PeriodCases, TheReplacementOfAnEmployeeIsWhoActsForHimLatestFirst)
{
    std::vector<Param> params = marchOfTheCompany;
    // Added last on purpose: the second request below replaces its value through params.back().
    params.push_back({QStringLiteral("PFLCOD_EMPL"), ParamType::Float, ParamDirection::Input, Variant(static_cast<double>(kReplacedEmployee))});
    // Latest start first; the same start in employee order.
    std::vector<const PeriodCase*> latestFirst;
    for (const PeriodCase& each : cases)
        if (each.listed && each.ends)
            latestFirst.push_back(&each);
    // Compares the texts backwards for the latest first. Being stable, the sort leaves equal
    // starts in the order of the cases, which is employee order. The result begins with "starts on
    // the last day" (31/03), "starts within" (10/03) and "lies within" (05/03).
    std::stable_sort(latestFirst.begin(), latestFirst.end(),
                     [](const PeriodCase* a, const PeriodCase* b) { return qstrcmp(a->starts, b->starts) > 0; });
    QStringList expected;
    for (const PeriodCase* each : latestFirst)
        expected << QString::fromLatin1(each->name);
    // Not sorted, since the order is what is tested. In this answer COD_EMRE is the one who acts,
    // whereas the table's COD_EMRE holds the one replaced.
    EXPECT_EQ(caseNames(rows(QStringLiteral("DtsPBusEmpReem"), QString(), params), "COD_EMRE"), expected);

    // The one who acts has nobody acting for him.
    params.back().value = Variant(static_cast<double>(employeeOf(0)));
    // Employee 9001 acts for 9000, but no assignment names 9001 as the one replaced, so the answer
    // must be empty.
    EXPECT_EQ(rows(QStringLiteral("DtsPBusEmpReem"), QString(), params).rowCount(), 0U);
}

TEST_F(PeriodCases, DateTextsOfTheSelectionMeanTheWholeDayInTheSessionFormat)
{
    // The selection dialog writes a date criterion as typed, in the session's dd/mm/yyyy.
    const std::vector<std::pair<const char*, QStringList>> criteria = {
        {" and (B.fec_venc = '31/03/2024')", {"ends on the last day", "ends on the last day after midnight"}},
        {" and (B.fec_ingr BETWEEN '01/03/2024' AND '15/03/2024')",
         {"starts within", "lies within", "starts on the first day", "open end, starts within"}},
    };
    for (const auto& [criterion, expected] : criteria) {
        // The criterion starts with " and" because it extends the conditions of the selection. The
        // first one must also find the contract that ends at 17:00 on 31/03, and the second must
        // include both its limits: the starts on 01/03 and on 15/03.
        const QString text = selectionText(QryLisContr, kCompany, QString::fromLatin1(criterion));
        EXPECT_EQ(sorted(caseNames(rows(QStringLiteral("DtsPLisContr"), text), "cod_empl")), sorted(expected)) << criterion;
    }
}

} // namespace
