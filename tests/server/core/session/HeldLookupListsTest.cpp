// The list forms of the look-ups the server holds, through the real in-process server:
// for every key of a staff selection, the rows the list form gives that key are the rows
// the single form gives it, and a list the server cannot take is refused.

#include "support/Failures.h"
#include "support/server/DemoServerSuite.h"
#include "support/server/ModuleStatements.h"

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"
#include "platform/format/DateTime.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

using platform::DataPacket;
using platform::Param;
using platform::ParamDirection;
using platform::ParamType;
using platform::ProviderRequest;
using platform::Variant;
using test_support::failureOf;

namespace {

constexpr int kCompany = 1;

Param param(const char* name, ParamType type, const Variant& value)
{
    return {QString::fromLatin1(name), type, ParamDirection::Input, value};
}

// The keys travel as one comma-separated text in a single Memo parameter, not as one parameter per
// key. A lone "*" in it asks for every key.
Param keyList(const QString& keys)
{
    return param("PLSCOD_EMPL", ParamType::Memo, Variant(keys));
}

// Both ends lie in 2024: period(1, 3) runs from 1 January to 28 March. Day 28 exists in every
// month, so no month number from 1 to 12 makes an invalid date, but the last days of the closing
// month fall outside the period.
std::vector<Param> period(int firstMonth, int lastMonth)
{
    return {param("PFEC_INIC", ParamType::Date, Variant::fromDate(platform::encodeDate(2024, firstMonth, 1))),
            param("PFEC_FINA", ParamType::Date, Variant::fromDate(platform::encodeDate(2024, lastMonth, 28)))};
}

// The comparison ignores case. A missing column is recorded as a failure without ending the test,
// and the caller then goes on with column 0.
std::size_t columnOf(const DataPacket& packet, const char* name)
{
    for (std::size_t index = 0; index < packet.fields.size(); ++index) {
        if (packet.fields[index].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return index;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// The rows of a packet as texts, one line per row.
QStringList rowTexts(const DataPacket& packet, std::size_t firstColumn = 0, std::optional<double> onlyKey = std::nullopt)
{
    QStringList rows;
    for (std::size_t row = 0; row < packet.rowCount(); ++row) {
        // Column 0 is taken to be the key, whatever firstColumn says. Exact comparison of doubles
        // works because the keys are whole numbers.
        if (onlyKey && packet.cell(row, 0).toDouble() != *onlyKey)
            continue;
        QStringList cells;
        for (std::size_t column = firstColumn; column < packet.fields.size(); ++column)
            cells << packet.cell(row, column).toStringOrEmpty();
        rows << cells.join(u'|');
    }
    // Rows keep the packet's order, so comparing two of these lists also compares the order of the
    // rows.
    return rows;
}

// Names are put in upper case so that comparisons do not depend on the case in which the database
// reports them.
QStringList fieldNames(const DataPacket& packet, std::size_t firstColumn = 0)
{
    QStringList names;
    for (std::size_t column = firstColumn; column < packet.fields.size(); ++column)
        names << packet.fields[column].name.toUpper();
    return names;
}

// One comparison: the provider of the single form, that of the list form, and what both are asked
// with.
struct LookupCase {
    const char* name;
    const char* single;
    const char* list;
    std::vector<Param> shared; // every parameter but the key
    const char* keyColumn;     // the column of the staff selection whose values are the keys
    bool everyKey = false;     // asks with "*" instead of the keys
};

class HeldLookupLists : public test_support::DemoServerSuite {
protected:
    void SetUp() override
    {
        connection_ = server_->connect();
        server = connection_->appServer();
    }

    // Errors from the server are not caught here, which lets the refusal test capture their text
    // with failureOf.
    DataPacket rows(const char* provider, std::vector<Param> params, const QString& commandText = QString())
    {
        ProviderRequest request;
        request.commandText = commandText;
        request.params = std::move(params);
        return server->getRecords(QString::fromLatin1(provider), request);
    }

    // The keys of the company's staff selection in one column, each once; an
    // identification nobody has, and 0 (what an empty column is looked up with).
    std::set<double> keysOf(const char* column)
    {
        const DataPacket staff =
            rows("DtsPLisPlanta", {param("PSMCOD_EMPR", ParamType::SmallInt, Variant(static_cast<qint16>(kCompany)))},
                 module_statements::QryLisPlanta);
        std::set<double> keys{0, 987654321};
        const std::size_t index = columnOf(staff, column);
        // Nulls count as 0 and so fall together with the 0 already in the set, as do employees who
        // share a value.
        for (std::size_t row = 0; row < staff.rowCount(); ++row)
            keys.insert(staff.cell(row, index).isNull() ? 0 : staff.cell(row, index).toDouble());
        return keys;
    }

    // The server is obtained from this connection and declared after it, so it is released first.
    std::unique_ptr<SDCOMConnection> connection_;
    std::shared_ptr<platform::AppServer> server;
};

TEST_F(HeldLookupLists, EveryKeyOfASelectionGetsWhatTheSingleLookUpGivesIt)
{
    const Param company = param("PSMCOD_EMPR", ParamType::SmallInt, Variant(static_cast<qint16>(kCompany)));
    std::vector<Param> march = period(3, 3);
    march.push_back(company);
    std::vector<Param> firstQuarter = period(1, 3);
    firstQuarter.push_back(company);
    // The name look-up is asked with two different key columns, and the replacements with a short
    // and a longer period. The last two cases repeat earlier ones with "*".
    const std::vector<LookupCase> cases = {
        {"temporary replacements", "DtsPBusNomRtem", "DtsPBusNomRtemLista", {company}, "COD_RTEM"},
        {"holders' own names", "DtsPBusNomRtem", "DtsPBusNomRtemLista", {company}, "COD_EMPL"},
        {"replacements in March", "DtsPBusEmpReem", "DtsPBusEmpReemLista", march, "COD_EMPL"},
        {"replacements in the first quarter", "DtsPBusEmpReem", "DtsPBusEmpReemLista", firstQuarter, "COD_EMPL"},
        {"every replacement in March", "DtsPBusEmpReem", "DtsPBusEmpReemLista", march, "COD_EMPL", true},
        {"every employee's name", "DtsPBusNomRtem", "DtsPBusNomRtemLista", {company}, "COD_EMPL", true},
    };
    for (const LookupCase& each : cases) {
        SCOPED_TRACE(each.name);
        std::set<double> keys = keysOf(each.keyColumn);
        QStringList literals;
        // Fixed notation without decimals is needed: the default format keeps six significant
        // digits and would turn 987654321 into 9.87654e+08.
        for (const double key : keys)
            literals << QString::number(key, 'f', 0);
        std::vector<Param> listParams = each.shared;
        listParams.push_back(keyList(each.everyKey ? QStringLiteral("*") : literals.join(u',')));
        const DataPacket answer = rows(each.list, listParams);
        ASSERT_EQ(fieldNames(answer).value(0), QStringLiteral("BUS_EMPL"));
        // With "*" the answer may hold employees outside the staff selection. Their keys join the
        // set, so they too are checked against the single form and counted in the total below. The
        // selection's own keys stay in it, so one missing from the answer is still noticed.
        for (std::size_t row = 0; each.everyKey && row < answer.rowCount(); ++row)
            keys.insert(answer.cell(row, 0).toDouble());

        int found = 0;
        std::size_t rowsOfKeys = 0;
        for (const double key : keys) {
            SCOPED_TRACE(testing::Message() << "employee " << key);
            std::vector<Param> singleParams = each.shared;
            singleParams.push_back(param("PFLCOD_EMPL", ParamType::Float, Variant(key)));
            const DataPacket single = rows(each.single, singleParams);
            // The list form puts the key in front of the single form's columns, so its column 0 is
            // left out here and in the rows.
            EXPECT_EQ(fieldNames(answer, 1), fieldNames(single));
            const QStringList expected = rowTexts(single);
            EXPECT_EQ(rowTexts(answer, 1, key), expected) << "key " << key;
            rowsOfKeys += static_cast<std::size_t>(expected.size());
            found += expected.isEmpty() ? 0 : 1;
        }
        // If keys 0, 7701 and 7702 have 0, 1 and 2 rows, the answer must have 3. A fourth would
        // belong to a key outside the set, which the comparison key by key cannot see.
        EXPECT_EQ(answer.rowCount(), rowsOfKeys) << "rows for keys nobody asked for";
        // Without this the case would also pass if both forms answered nothing for every key.
        EXPECT_GT(found, 0) << "the selection gives this look-up nothing to find";
    }
}

TEST_F(HeldLookupLists, AKeyListedTwiceOrAClientTextChangesNothing)
{
    const Param company = param("PSMCOD_EMPR", ParamType::SmallInt, Variant(static_cast<qint16>(kCompany)));
    const std::set<double> keys = keysOf("COD_EMPL");
    QStringList literals;
    for (const double key : keys)
        literals << QString::number(key, 'f', 0);
    const auto employees = [&] {
        return rows("DtsPLisPlanta", {}, QStringLiteral("SELECT COUNT(*) FROM bi_emple")).cell(0, 0).toInt();
    };
    const int before = employees();
    const DataPacket once = rows("DtsPBusNomRtemLista", {company, keyList(literals.join(u','))});
    // Keys 0 and 7701 become "0,7701,0 , 7701", which tries repeated keys and spaces around the
    // commas at once.
    const QString twice = literals.join(u',') + u',' + literals.join(QStringLiteral(" , "));
    // The DELETE goes as the request's command text. The same rows as before, and the same
    // employee count after it, show that it was not run.
    EXPECT_EQ(rowTexts(rows("DtsPBusNomRtemLista", {company, keyList(twice)}, QStringLiteral("DELETE FROM bi_emple"))),
              rowTexts(once));
    EXPECT_EQ(employees(), before);

    // An empty list answers the columns and no row.
    const DataPacket none = rows("DtsPBusEmpReemLista", [&] {
        std::vector<Param> params = period(3, 3);
        params.push_back(company);
        // The parameter is present but empty, which is accepted; leaving it out altogether is
        // refused, as the next test checks.
        params.push_back(keyList(QString()));
        return params;
    }());
    EXPECT_EQ(fieldNames(none), (QStringList{"BUS_EMPL", "COD_EMRE", "NOM_EMPL", "APE_EMPL"}));
    EXPECT_EQ(none.rowCount(), 0U);
}

TEST_F(HeldLookupLists, AListTheServerCannotTakeIsRefused)
{
    const Param company = param("PSMCOD_EMPR", ParamType::SmallInt, Variant(static_cast<qint16>(kCompany)));
    QStringList tooMany;
    for (int key = 1; key <= 10001; ++key)
        tooMany << QString::number(key);
    // The whole message is compared, so each case also fixes which item is quoted: "7701, 1=1" is
    // refused for "1=1", without its leading space. A gap between two commas is an item of its own
    // and refused, unlike a wholly empty list.
    const struct {
        const char* name;
        std::vector<Param> params;
        QString refusal;
    } refused[] = {
        {"no list", {company}, QStringLiteral("Falta el parámetro PLSCOD_EMPL con la lista de identificaciones.")},
        {"not a number", {company, keyList(QStringLiteral("7701, 1=1"))},
         QStringLiteral("La lista de identificaciones no es válida: «1=1» no es un número.")},
        {"an empty item", {company, keyList(QStringLiteral("7701,,7702"))},
         QStringLiteral("La lista de identificaciones no es válida: «» no es un número.")},
        {"too many", {company, keyList(tooMany.join(u','))},
         QStringLiteral("La lista de identificaciones tiene 10001 elementos; el máximo por consulta es 10000.")},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(failureOf([&] { rows("DtsPBusNomRtemLista", each.params); }), each.refusal);
    }
    // This leaves keys 1 to 10000, exactly the maximum, which must still be accepted.
    tooMany.removeLast();
    EXPECT_EQ(failureOf([&] { rows("DtsPBusNomRtemLista", {company, keyList(tooMany.join(u','))}); }),
              test_support::kNoError);

    // Reading only, as the single forms.
    for (const char* provider : {"DtsPBusNomRtemLista", "DtsPBusEmpReemLista"}) {
        ProviderRequest request;
        request.commandText = QStringLiteral("DELETE FROM bi_emple");
        // Only the fact of a failure is checked for each provider, not its text.
        EXPECT_NE(failureOf([&] { server->execute(QString::fromLatin1(provider), request); }), test_support::kNoError)
            << provider;
    }
}

} // namespace
