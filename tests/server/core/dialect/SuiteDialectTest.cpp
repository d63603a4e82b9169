// The dialect is judged by what the translated statement does on a real SQLite file:
// the rows it returns, not the text it becomes.
#include "dialect/SqlTokenizer.h"
#include "dialect/SuiteDialect.h"
#include "sqlite/SqliteDatabase.h"

#include "server/core/sqlite/SqliteFixture.h"
#include "support/QtPrinters.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using platform::Param;
using platform::Variant;
using server::SessionDateFormat;
using server::SqliteDatabase;
using server::dialect::ColumnKind;
using server::dialect::DialectOptions;
using server::dialect::Engine;
using server::dialect::translate;

namespace {

class SuiteDialectEffect : public ::testing::Test {
protected:
    test_support::SuiteFixtureDatabase fixture;
    SqliteDatabase db{fixture.path()};

    // The first column of every row, as text, in the order returned.
    QStringList firstColumn(const QString& sql, const SessionDateFormat& session = {},
                            const std::vector<Param>& params = {})
    {
        const platform::DataPacket packet = db.querySuite(sql, params, session);
        QStringList values;
        for (std::size_t r = 0; r < packet.rowCount(); ++r)
            values << packet.cell(r, 0).toStringOrEmpty();
        return values;
    }
};

struct EffectCase {
    const char* sql;
    const char* format;
    QStringList expected;
};

TEST_F(SuiteDialectEffect, DateTextsMeanTheWholeDayInTheSessionFormat)
{
    // FEC_INGR (DATETIME): 100 at 12/03 10:30, 200 at 12/03 00:00, 300 at 11/03 23:59:59,
    // 400 at 13/03 00:00. FEC_NACI (DATE): 100 1980-01-15, 200 1990-06-30, 300 NULL,
    // 400 1975-12-31.
    const QString contracts = QStringLiteral("SELECT COD_EMPL FROM NM_CONTR WHERE ");
    const QString employees = QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE WHERE ");
    const std::vector<EffectCase> cases = {
        {"FEC_INGR = '12/03/2024'", "dd/mm/yyyy", {"100", "200"}},
        {"FEC_INGR <> '12/03/2024'", "dd/mm/yyyy", {"300", "400"}},
        {"FEC_INGR != '12/03/2024'", "dd/mm/yyyy", {"300", "400"}},
        {"FEC_INGR < '12/03/2024'", "dd/mm/yyyy", {"300"}},
        {"FEC_INGR <= '12/03/2024'", "dd/mm/yyyy", {"100", "200", "300"}},
        {"FEC_INGR > '12/03/2024'", "dd/mm/yyyy", {"400"}},
        {"FEC_INGR >= '12/03/2024'", "dd/mm/yyyy", {"100", "200", "400"}},
        {"FEC_INGR BETWEEN '11/03/2024' AND '12/03/2024'", "dd/mm/yyyy", {"100", "200", "300"}},
        {"FEC_INGR NOT BETWEEN '12/03/2024' AND '12/03/2024'", "dd/mm/yyyy", {"300", "400"}},
        {"FEC_INGR IN ('11/03/2024', '13/03/2024')", "dd/mm/yyyy", {"300", "400"}},
        {"FEC_INGR NOT IN ('12/03/2024')", "dd/mm/yyyy", {"300", "400"}},
        {"'12/03/2024' = FEC_INGR", "dd/mm/yyyy", {"100", "200"}},
        {"'12/03/2024' < FEC_INGR", "dd/mm/yyyy", {"400"}},
        {"(FEC_INGR = '12/03/2024') AND IND_ACTI = 'A'", "dd/mm/yyyy", {"100", "200"}},
        {"FEC_INGR = \"12/03/2024\"", "dd/mm/yyyy", {"100", "200"}},
        {"FEC_INGR = '2024/03/12'", "yyyy/mm/dd", {"100", "200"}},
        {"FEC_INGR > '2024/03/11'", "yyyy/mm/dd", {"100", "200", "400"}},
        {"FEC_INGR BETWEEN '2024/03/12' AND '2024/03/13'", "yyyy/mm/dd", {"100", "200", "400"}},
        {"FEC_INGR = '12/03/2024'", "yyyy/mm/dd", {}}, // not a date in that format: text compare
    };
    for (const EffectCase& c : cases) {
        const SessionDateFormat session{QString::fromLatin1(c.format), {}};
        EXPECT_EQ(firstColumn(contracts + QString::fromUtf8(c.sql) + " ORDER BY COD_EMPL", session), c.expected)
            << c.sql << " [" << c.format << "]";
    }
    const std::vector<EffectCase> dateCases = {
        {"FEC_NACI = '15/01/1980'", "dd/mm/yyyy", {"100"}},
        {"FEC_NACI <> '15/01/1980'", "dd/mm/yyyy", {"200", "400"}},
        {"FEC_NACI < '15/01/1980'", "dd/mm/yyyy", {"400"}},
        {"FEC_NACI <= '15/01/1980'", "dd/mm/yyyy", {"100", "400"}},
        {"FEC_NACI > '15/01/1980'", "dd/mm/yyyy", {"200"}},
        {"FEC_NACI >= '15/01/1980'", "dd/mm/yyyy", {"100", "200"}},
        {"FEC_NACI BETWEEN '1/1/1980' AND '30/06/1990'", "dd/mm/yyyy", {"100", "200"}},
        {"FEC_NACI IN ('30/06/1990', '31/12/1975')", "dd/mm/yyyy", {"200", "400"}},
        {"E.FEC_NACI = '1980/01/15'", "yyyy/mm/dd", {"100"}},
        {"E.FEC_NACI <= '1980/01/15'", "yyyy/mm/dd", {"100", "400"}},
        {"E.FEC_NACI IN ('1990/06/30')", "yyyy/mm/dd", {"200"}},
    };
    for (const EffectCase& c : dateCases) {
        const SessionDateFormat session{QString::fromLatin1(c.format), {}};
        const QString sql = QString::fromUtf8(c.sql).startsWith(u"E.")
            ? QStringLiteral("SELECT E.COD_EMPL FROM BI_EMPLE E WHERE ") + QString::fromUtf8(c.sql)
            : employees + QString::fromUtf8(c.sql);
        EXPECT_EQ(firstColumn(sql + " ORDER BY 1", session), c.expected) << c.sql << " [" << c.format << "]";
    }
}

TEST_F(SuiteDialectEffect, DoubleQuotedTextsAreStringConstants)
{
    // Read as an identifier, "con_line" would compare the column with itself.
    EXPECT_EQ(firstColumn(u"SELECT cod_docu FROM gn_docum WHERE con_line = \"con_line\""_qs), QStringList());
    EXPECT_EQ(firstColumn(u"SELECT cod_docu FROM gn_docum WHERE con_line = \"S\" ORDER BY 1"_qs),
              QStringList({"1", "2"}));
    EXPECT_EQ(firstColumn(u"SELECT \"It's \"\"ok\"\"\" FROM gn_docum WHERE cod_docu = 1"_qs),
              QStringList({"It's \"ok\""}));
    EXPECT_EQ(firstColumn(u"SELECT cod_docu FROM gn_docum WHERE \"S\" = con_line ORDER BY 1"_qs), QStringList({"1", "2"}));
    EXPECT_EQ(firstColumn(u"SELECT cod_docu FROM gn_docum WHERE con_line IN (\"N\", \"X\")"_qs), QStringList({"3"}));
    EXPECT_EQ(firstColumn(u"SELECT cod_docu FROM gn_docum WHERE con_line LIKE \"N%\""_qs), QStringList({"3"}));
    // Two constants written together are no constant of the dialect; rebuilt as 'S''S'
    // they would be the one constant S'S.
    EXPECT_THROW(firstColumn(u"SELECT cod_docu FROM gn_docum WHERE con_line = \"S\"'S'"_qs), platform::EDatabaseError);
}

TEST_F(SuiteDialectEffect, OuterJoinOperatorKeepsEveryRowOfTheLeftTable)
{
    // The statement that advances a counter first reads the document and its counter.
    auto read = [&](int document) {
        const QString sql = QStringLiteral(" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = ")
            + "1" + " and " + "        d.cod_docu = " + QString::number(document) + " and "
            + "        d.cod_empr *= c.cod_empr and " + "        d.cod_cons *= c.cod_cons     ";
        const platform::DataPacket p = db.querySuite(sql, {}, {});
        QStringList rows;
        for (std::size_t r = 0; r < p.rowCount(); ++r)
            rows << p.cell(r, 0).toStringOrEmpty() + u'|' + p.cell(r, 1).toStringOrEmpty() + u'|'
                    + (p.cell(r, 2).isNull() ? u"NULL"_qs : p.cell(r, 2).toString());
        return rows;
    };
    EXPECT_EQ(read(1), QStringList({"S|10|P"}));
    EXPECT_EQ(read(2), QStringList({"S|99|NULL"})); // no counter 99: the document stays
    EXPECT_EQ(read(9), QStringList());
    // A condition on the inner table restricts the join, not the document rows.
    EXPECT_EQ(firstColumn(u"SELECT d.cod_docu FROM gn_docum d, gn_conse c WHERE (d.cod_empr *= c.cod_empr) "
                          "AND (d.cod_cons *= c.cod_cons) AND c.per_cons = \"A\" ORDER BY 1"_qs),
              QStringList({"1", "2", "3"}));
}

TEST_F(SuiteDialectEffect, UpperLowerLikeAndTrimHandleSpanishLetters)
{
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"(UPPER(NOM_EMPL) like UPPER('ñand%'))", {"300"}},
        {"(UPPER(APE_EMPL) like UPPER('núñez'))", {"100"}},
        {"UPPER(APE_EMPL) = 'ÁLVAREZ'", {"300"}},
        {"LOWER(NOM_EMPL) = 'ñandú'", {"300"}},
        {"NOM_EMPL LIKE 'Jos_'", {"200"}},   // _ is one character, also é
        {"NOM_EMPL LIKE 'jos_'", {}},        // case-sensitive, as on PostgreSQL
        {"APE_EMPL LIKE '%ñ%'", {"100", "200"}}, // Núñez, Peña
        {"NOM_EMPL LIKE 'Ñ%'", {"300"}},
        {"NOM_EMPL LIKE 'ñ%'", {}},
        {"UPPER(APE_EMPL) LIKE UPPER('álv%')", {"300"}},   // á -> Á
        {"UPPER(NOM_EMPL) LIKE UPPER('ana maría')", {"100"}}, // í -> Í
        {"UPPER(APE_EMPL) = 'PEÑA'", {"200"}},             // ñ -> Ñ
        {"LOWER(APE_EMPL) = 'álvarez'", {"300"}},          // Á -> á
        {"LOWER(APE_EMPL) LIKE '%ñ%'", {"100", "200"}},
        {"APE_EMPL LIKE 'Pe_a'", {"200"}},                 // _ is one character, also ñ
        {"UPPER(LTRIM(RTRIM(NOM_EMPL))) = 'LUIS'", {"400"}},
        {"LTRIM(NOM_EMPL) = 'Luis '", {"400"}},
        {"RTRIM(NOM_EMPL) = '  Luis'", {"400"}},
    };
    for (const auto& [where, expected] : cases) {
        EXPECT_EQ(firstColumn("SELECT COD_EMPL FROM BI_EMPLE WHERE " + QString::fromUtf8(where) + " ORDER BY 1"), expected)
            << where;
    }
}

TEST_F(SuiteDialectEffect, NamedParameterUsedSeveralTimesBindsOneValue)
{
    // The contracts query shape: a contract touches the period when it starts or ends
    // within it. 300 ends on the last day at 00:00, 400 starts on the first day.
    const QString sql = QStringLiteral(
        "SELECT B.cod_empl FROM nm_contr B WHERE (((B.fec_ingr >= :PFEC_INIC) AND (B.fec_ingr <= :PFEC_FINA)) "
        "OR ((B.fec_venc >= :pfec_inic) AND (B.fec_venc <= :PFEC_FINA))) AND (B.cod_empr= :PSMCOD_EMPR) ORDER BY 1");
    const std::vector<Param> params = {
        {u"PFEC_INIC"_qs, platform::ParamType::Date, platform::ParamDirection::Input,
         Variant::fromDate(platform::encodeDate(2024, 3, 13))},
        {u"PFEC_FINA"_qs, platform::ParamType::Date, platform::ParamDirection::Input,
         Variant::fromDate(platform::encodeDate(2024, 3, 31))},
        {u"PSMCOD_EMPR"_qs, platform::ParamType::SmallInt, platform::ParamDirection::Input, Variant(qint16(1))},
    };
    EXPECT_EQ(firstColumn(sql, {}, params), QStringList({"300", "400"}));
    const auto translation = db.translate(sql, {});
    EXPECT_EQ(translation.parameters, QStringList({"PFEC_INIC", "PFEC_FINA", "PSMCOD_EMPR"}));
}

struct ParamCase {
    const char* where;
    QStringList expected;
};

TEST_F(SuiteDialectEffect, DateParametersCompareAsTheColumnStoresItsValues)
{
    // A date parameter is the instant it holds: midnight of its day against a DATETIME
    // column, so 12/03 at 10:30 is later than :DIA; against a DATE column, the day.
    // FEC_INGR: 100 at 12/03 10:30, 200 at 12/03 00:00, 300 at 11/03 23:59:59, 400 at 13/03.
    const auto date = [](const char* name, int day) {
        return Param{QString::fromLatin1(name), platform::ParamType::Date, platform::ParamDirection::Input,
                     Variant::fromDate(platform::encodeDate(2024, 3, day))};
    };
    const std::vector<Param> params = {
        date("DIA", 12),
        date("OTRO", 13),
        {u"HORA"_qs, platform::ParamType::DateTime, platform::ParamDirection::Input,
         Variant::fromDate(platform::combineDateTime(platform::encodeDate(2024, 3, 12), platform::encodeTime(10, 30, 0, 0)))},
    };
    const std::vector<ParamCase> contracts = {
        {"FEC_INGR = :DIA", {"200"}},
        {"FEC_INGR <> :DIA", {"100", "300", "400"}},
        {"FEC_INGR < :DIA", {"300"}},
        {"FEC_INGR <= :DIA", {"200", "300"}},
        {"FEC_INGR > :DIA", {"100", "400"}},
        {"FEC_INGR >= :DIA", {"100", "200", "400"}},
        {"FEC_INGR BETWEEN :DIA AND :OTRO", {"100", "200", "400"}},
        {"FEC_INGR NOT BETWEEN :DIA AND :OTRO", {"300"}},
        {"FEC_INGR IN (:DIA, :OTRO)", {"200", "400"}},
        {"FEC_INGR NOT IN (:DIA)", {"100", "300", "400"}},
        {"FEC_INGR IN ('11/03/2024', :DIA)", {"200", "300"}}, // the text is its whole day
        {":DIA = FEC_INGR", {"200"}},
        {":DIA < FEC_INGR", {"100", "400"}},
        {"FEC_INGR = :HORA", {"100"}},
        {"FEC_INGR < :HORA", {"200", "300"}},
    };
    for (const ParamCase& c : contracts) {
        EXPECT_EQ(firstColumn("SELECT COD_EMPL FROM NM_CONTR WHERE " + QString::fromUtf8(c.where) + " ORDER BY 1", {}, params),
                  c.expected)
            << c.where;
    }
    // FEC_NACI (DATE): 100 1980-01-15, 200 1990-06-30, 300 NULL, 400 1975-12-31.
    const std::vector<Param> birthDays = {
        {u"NACI"_qs, platform::ParamType::Date, platform::ParamDirection::Input,
         Variant::fromDate(platform::encodeDate(1980, 1, 15))},
        {u"OTRA"_qs, platform::ParamType::DateTime, platform::ParamDirection::Input,
         Variant::fromDate(platform::combineDateTime(platform::encodeDate(1990, 6, 30), platform::encodeTime(8, 0, 0, 0)))},
    };
    const std::vector<ParamCase> employees = {
        {"FEC_NACI = :NACI", {"100"}},
        {"FEC_NACI < :NACI", {"400"}},
        {"FEC_NACI >= :NACI", {"100", "200"}},
        {"FEC_NACI = :OTRA", {"200"}}, // a time does not move a date
        {"FEC_NACI BETWEEN :NACI AND :OTRA", {"100", "200"}},
        {"FEC_NACI IN (:NACI, :OTRA)", {"100", "200"}},
    };
    for (const ParamCase& c : employees) {
        EXPECT_EQ(firstColumn("SELECT COD_EMPL FROM BI_EMPLE WHERE " + QString::fromUtf8(c.where) + " ORDER BY 1", {}, birthDays),
                  c.expected)
            << c.where;
    }
}

TEST(SuiteDialect, RefusesWhatItCannotTranslateFaithfully)
{
    DialectOptions options;
    options.columnKind = [](const QString& table, const QString& column) {
        if (table.compare(u"NM_CONTR", Qt::CaseInsensitive) == 0 && column.compare(u"FEC_INGR", Qt::CaseInsensitive) == 0)
            return ColumnKind::DateTime;
        return ColumnKind::Unknown;
    };
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT 1; SELECT 2", "una sentencia"},
        {"SELECT 1;;", "una sentencia"},
        {"SELECT 1; DELETE FROM gn_conse", "una sentencia"},
        {"SELECT 'abc", "sin cerrar"},
        {"SELECT \"abc", "sin cerrar"},
        {"SELECT 1 /* open", "Comentario"},
        {"SELECT [COD_EMPR] FROM gn_docum", "Carácter no admitido"},
        {"SELECT ? FROM gn_docum", "Carácter no admitido"},
        {"SELECT d.a FROM gn_docum d, gn_conse c WHERE d.a *= c.a OR d.b = 1", "*="},
        {"SELECT d.a FROM gn_docum d, gn_conse c WHERE a *= c.a", "calificadas"},
        {"SELECT d.a FROM gn_docum d, gn_conse c WHERE d.a =* c.a", "=*"},
        {"SELECT d.a FROM gn_docum d LEFT JOIN x ON 1=1, gn_conse c WHERE d.a *= c.a", "lista simple"},
        {"SELECT d.a FROM gn_docum d, gn_conse c WHERE d.a *= c.a AND c.b = d.b", "interna"},
        {"SELECT d.a FROM gn_docum d, gn_conse c WHERE d.a *= x.a", "alias"},
        {"SELECT 1 FROM NM_CONTR WHERE FEC_INGR = '31/02/2024'", "no es una fecha válida"},
        {"SELECT (1", "paréntesis"},
        {"  ", "vacía"},
    };
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        for (const auto& [sql, fragment] : cases) {
            try {
                translate(QString::fromUtf8(sql), engine, options);
                ADD_FAILURE() << "accepted: " << sql;
            } catch (const platform::EDatabaseError& e) {
                EXPECT_THAT(e.message().toStdString(), ::testing::HasSubstr(fragment)) << sql;
            }
        }
        // A trailing semicolon and comments are fine.
        EXPECT_EQ(translate(u"SELECT 1 ; -- fin\n /* nada */"_qs, engine, options).sql, u"SELECT 1"_qs);
    }
}

TEST(SuiteDialect, AnUpperCasedParameterNameReadsAsTheSameNameAgain)
{
    // ǰ has no upper-case letter of its own: it becomes J and a combining caron, which
    // must still read as one name when SQLite's text is read again.
    const server::dialect::Translation translation = translate(u"SELECT :\u01F0 FROM gn_docum"_qs, Engine::Sqlite, {});
    EXPECT_EQ(translation.parameters, QStringList{u"J\u030C"_qs});
    const std::vector<server::dialect::Token> tokens = server::dialect::tokenize(translation.sql);
    ASSERT_EQ(tokens.size(), 4U);
    EXPECT_EQ(tokens[1].text, u"J\u030C"_qs);
}

} // namespace
