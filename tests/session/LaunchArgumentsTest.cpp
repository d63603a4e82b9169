/*
 * Checks how a criteria text is split into one condition and a list of words, and how storing the
 * launch arguments fills the session globals. The split is tested alone through a table; the
 * storing tests take the same filled-in arguments from a fixture, change at most one field and
 * then compare globals. Those globals outlive a test, so a test about a value being left alone has
 * to set it first.
 */
#include "session/LaunchArguments.h"

#include "session/Session.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

TEST(CriteriaSplit, KeepsTheFrontMostWordOrPhraseThatBeginsWithAnd)
{
    struct Case {
        const char* name;
        QString input;
        QString criteria;
        QStringList words;
    };
    // In the first row both phrases begin with AND in some letter case: the front one becomes the
    // criteria and the second shows up in neither result. Empty items are expected rather than
    // filtered out, so an unclosed quote before AND x gives the criteria AND and the words "" and
    // "x".
    const std::vector<Case> cases = {
        {"phrases after a word", R"(x "AND COD_EMPL = 7" "and b=1")", "AND COD_EMPL = 7", {"x"}},
        {"nothing begins with AND", R"(x y "COD_EMPL = 7")", "", {"x", "y", "COD_EMPL = 7"}},
        {"unquoted condition splits into words", "AND A=1", "AND", {"A=1"}},
        {"any letter case", R"("and cod_empl = 7")", "and cod_empl = 7", {}},
        {"a word glued to AND counts", "ANDALUCIA x", "ANDALUCIA", {"x"}},
        {"phrase text is trimmed", R"(  "  AND A = 1  "  z )", "AND A = 1", {"", "z"}},
        {"unclosed phrase is read again as words", R"("AND x)", "AND", {"", "x"}},
        {"empty phrase", R"("" y)", "", {"", "y"}},
        {"quote inside a word opens a phrase", R"(ab"AND c=1" d)", "AND c=1", {"ab", "d"}},
        {"blanks of every kind separate words", "a\tAND\tb", "AND", {"a", "b"}},
        {"single word", "x", "", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CriteriaSplit split = splitCriteria(c.input);
        EXPECT_EQ(split.criteria, c.criteria) << c.name;
        EXPECT_EQ(split.words, c.words) << c.name;
    }
}

// Gives every field a different value, so an argument stored in the wrong global shows up as a
// mismatch.
class LaunchArgumentsStore : public ::testing::Test {
protected:
    LaunchArguments arguments()
    {
        LaunchArguments values;
        values.protocol = "DCOM";
        values.loginData0 = "sesion-0";
        values.server = "servidor1";
        values.userCode = "ADMIN";
        values.loginData2 = "dato-2";
        values.permissions = "1CSSSSS";
        values.criteria = R"(x "AND COD_EMPL = 7")";
        // Only the first semicolon separates: 1.2.3 becomes the version, and 2024-01-31;x, with
        // the second semicolon, becomes the date.
        values.clientVersionAndDate = "1.2.3;2024-01-31;x";
        return values;
    }
};

TEST_F(LaunchArgumentsStore, EveryArgumentLandsInItsSessionValue)
{
    storeLaunchArguments(arguments());
    EXPECT_EQ(gStProtocolo, QString("DCOM"));
    EXPECT_EQ(gStDatoLogin0, QString("sesion-0"));
    EXPECT_EQ(gStServidor, QString("servidor1"));
    EXPECT_EQ(gStCodUsua, QString("ADMIN"));
    EXPECT_EQ(gStDatoLogin2, QString("dato-2"));
    EXPECT_EQ(gStPermisos, QString("1CSSSSS"));
    EXPECT_EQ(gStCriterio, QString("AND COD_EMPL = 7"));
    EXPECT_EQ(gLstCriterios, QStringList{"x"});
    EXPECT_EQ(gStVersionCliente, QString("1.2.3"));
    EXPECT_EQ(gStFechaCliente, QString("2024-01-31;x"));
}

TEST_F(LaunchArgumentsStore, BlankCriteriaAreKeptAsSentAndNeverSplit)
{
    // Seeded so that a list left alone can be told from one that was cleared or refilled.
    gLstCriterios = QStringList{"from an earlier load"};
    LaunchArguments values = arguments();
    values.criteria = "   ";
    storeLaunchArguments(values);
    EXPECT_EQ(gStCriterio, QString("   "));
    EXPECT_EQ(gLstCriterios, QStringList{"from an earlier load"});
}

TEST_F(LaunchArgumentsStore, VersionWithoutSemicolonLeavesTheDateEmpty)
{
    LaunchArguments values = arguments();
    values.clientVersionAndDate = "7.1";
    storeLaunchArguments(values);
    EXPECT_EQ(gStVersionCliente, QString("7.1"));
    // Qt treats a null and an empty QString as equal, so either one passes.
    EXPECT_EQ(gStFechaCliente, QString());
}

TEST_F(LaunchArgumentsStore, ServerIdentitiesAreTwoDistinctBracedGuidsAndTheFixedNames)
{
    storeLaunchArguments(arguments());
    // The braces are required and lower-case hex digits do not match.
    const QRegularExpression guid(
        R"(^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$)");
    EXPECT_TRUE(guid.match(gStServerGuid).hasMatch()) << gStServerGuid.toStdString();
    EXPECT_TRUE(guid.match(gStServerGuidNet).hasMatch()) << gStServerGuidNet.toStdString();
    EXPECT_NE(gStServerGuid, gStServerGuidNet);
    EXPECT_EQ(gStServerName, QString("KPsLista.KPsListaDmr"));
    EXPECT_EQ(gStServerNameNet, QString("KPsListaBD.KPsLista"));
    EXPECT_EQ(gStPublicToken, QString("9e1f3d07b6ac58e2"));
}
