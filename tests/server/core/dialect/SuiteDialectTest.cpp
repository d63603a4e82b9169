// The dialect is judged by what the translated statement does on a real database: the
// rows it returns, not the text it becomes. One table of cases, run on the engine the
// demo server runs on (SQLite; PostgreSQL under VARSEL_TEST_BACKEND=postgresql), so that
// a statement has the same effect on both.
#include "dialect/SqlTokenizer.h"
#include "dialect/SuiteDialect.h"
#include "embedded/SqliteBackend.h"

#include "server/core/sqlite/SqliteFixture.h"
#include "support/QtPrinters.h"
#include "support/server/DemoServer.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using platform::Param;
using platform::Variant;
using server::dialect::ColumnKind;
using server::dialect::DialectOptions;
using server::dialect::Engine;
using server::dialect::translate;

namespace {

// Company 9 holds the rows the cases look for, apart from the demo's companies.
// FEC_INGR (DATETIME): 100 at 12/03 10:30, 200 at 12/03 00:00, 300 at 11/03 23:59:59,
// 400 at 13/03 00:00. FEC_NACI (DATE): 100 1980-01-15, 200 1990-06-30, 300 NULL,
// 400 1975-12-31.
const char* const kCaseRows = R"(
INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR) VALUES (9, 'Casos del dialecto', 9);
INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('DEMO', 9);
INSERT INTO GN_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU, CON_LINE, COD_CONS) VALUES
  (9, 1, 'C:\Varsel\Contratos', 'S', 10), (9, 2, 'C:Varsel%', 'S', 99), (9, 3, NULL, 'N', NULL);
INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES (9, 10, 'P', 7);
INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, FEC_NACI) VALUES
  (9, 100, 'Ana María', 'Núñez', '1980-01-15'), (9, 200, 'José', 'Peña', '1990-06-30'),
  (9, 300, 'ÑANDÚ', 'Álvarez', NULL), (9, 400, '  Luis ', 'ortiz', '1975-12-31');
INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, FEC_INGR, FEC_VENC, IND_ACTI, SUE_BASI) VALUES
  (9, 100, '1', '2024-03-12 10:30:00', '2024-12-31 00:00:00', 'A', 1500.5),
  (9, 200, '1', '2024-03-12 00:00:00', NULL, 'A', 900),
  (9, 300, '1', '2024-03-11 23:59:59', '2024-03-31 00:00:00', 'I', 1200),
  (9, 400, '1', '2024-03-13 00:00:00', '2024-04-01 00:00:00', 'A', 2000);
)";

Param dateParam(const char* name, int year, int month, int day)
{
    return {QString::fromLatin1(name), platform::ParamType::Date, platform::ParamDirection::Input,
            Variant::fromDate(platform::encodeDate(year, month, day))};
}

Param dateTimeParam(const char* name, int year, int month, int day, int hour, int minute)
{
    return {QString::fromLatin1(name), platform::ParamType::DateTime, platform::ParamDirection::Input,
            Variant::fromDate(platform::combineDateTime(platform::encodeDate(year, month, day),
                                                        platform::encodeTime(hour, minute, 0, 0)))};
}

// Where the engines part ways for reasons of their own, not of the translation.
enum class OnPostgres {
    SameRows,
    Refused, // PostgreSQL reads the text itself and refuses it, where SQLite finds no rows
};

struct EffectCase {
    QString sql;
    QStringList rows; // each row's values joined by '|', NULL as "NULL"
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
    std::vector<Param> params = {};
    OnPostgres onPostgres = OnPostgres::SameRows;
};

// The whole statement: a condition on the company's contracts or employees, or as written.
QString contracts(const char* where)
{
    return "SELECT COD_EMPL FROM NM_CONTR WHERE " + QString::fromUtf8(where) + " AND COD_EMPR = 9 ORDER BY 1";
}

QString employees(const char* where)
{
    return "SELECT COD_EMPL FROM BI_EMPLE WHERE " + QString::fromUtf8(where) + " AND COD_EMPR = 9 ORDER BY 1";
}

QString aliasedEmployees(const char* where)
{
    return "SELECT E.COD_EMPL FROM BI_EMPLE E WHERE " + QString::fromUtf8(where) + " AND E.COD_EMPR = 9 ORDER BY 1";
}

QString documents(const char* where)
{
    return "SELECT cod_docu FROM gn_docum WHERE " + QString::fromUtf8(where) + " AND cod_empr = 9 ORDER BY 1";
}

// The statement that advances a counter first reads the document and its counter.
QString documentAndCounter(int document)
{
    return QStringLiteral(" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = ")
        + "9" + " and " + "        d.cod_docu = " + QString::number(document) + " and "
        + "        d.cod_empr *= c.cod_empr and " + "        d.cod_cons *= c.cod_cons     ";
}

const QString kYearFirst = QStringLiteral("yyyy/mm/dd");

std::vector<EffectCase> dateTextCases()
{
    return {
        {contracts("FEC_INGR = '12/03/2024'"), {"100", "200"}},
        {contracts("FEC_INGR <> '12/03/2024'"), {"300", "400"}},
        {contracts("FEC_INGR != '12/03/2024'"), {"300", "400"}},
        {contracts("FEC_INGR < '12/03/2024'"), {"300"}},
        {contracts("FEC_INGR <= '12/03/2024'"), {"100", "200", "300"}},
        {contracts("FEC_INGR > '12/03/2024'"), {"400"}},
        {contracts("FEC_INGR >= '12/03/2024'"), {"100", "200", "400"}},
        {contracts("FEC_INGR BETWEEN '11/03/2024' AND '12/03/2024'"), {"100", "200", "300"}},
        {contracts("FEC_INGR NOT BETWEEN '12/03/2024' AND '12/03/2024'"), {"300", "400"}},
        {contracts("FEC_INGR IN ('11/03/2024', '13/03/2024')"), {"300", "400"}},
        {contracts("FEC_INGR NOT IN ('12/03/2024')"), {"300", "400"}},
        {contracts("'12/03/2024' = FEC_INGR"), {"100", "200"}},
        {contracts("'12/03/2024' < FEC_INGR"), {"400"}},
        {contracts("(FEC_INGR = '12/03/2024') AND IND_ACTI = 'A'"), {"100", "200"}},
        {contracts("FEC_INGR = \"12/03/2024\""), {"100", "200"}},
        {contracts("FEC_INGR = '2024/03/12'"), {"100", "200"}, kYearFirst},
        {contracts("FEC_INGR > '2024/03/11'"), {"100", "200", "400"}, kYearFirst},
        {contracts("FEC_INGR BETWEEN '2024/03/12' AND '2024/03/13'"), {"100", "200", "400"}, kYearFirst},
        // Not a date in that format: compared as a text, which PostgreSQL reads as a date
        // of its own.
        {contracts("FEC_INGR = '12/03/2024'"), {}, kYearFirst, {}, OnPostgres::Refused},
        {employees("FEC_NACI = '15/01/1980'"), {"100"}},
        {employees("FEC_NACI <> '15/01/1980'"), {"200", "400"}},
        {employees("FEC_NACI < '15/01/1980'"), {"400"}},
        {employees("FEC_NACI <= '15/01/1980'"), {"100", "400"}},
        {employees("FEC_NACI > '15/01/1980'"), {"200"}},
        {employees("FEC_NACI >= '15/01/1980'"), {"100", "200"}},
        {employees("FEC_NACI BETWEEN '1/1/1980' AND '30/06/1990'"), {"100", "200"}},
        {employees("FEC_NACI IN ('30/06/1990', '31/12/1975')"), {"200", "400"}},
        {aliasedEmployees("E.FEC_NACI = '1980/01/15'"), {"100"}, kYearFirst},
        {aliasedEmployees("E.FEC_NACI <= '1980/01/15'"), {"100", "400"}, kYearFirst},
        {aliasedEmployees("E.FEC_NACI IN ('1990/06/30')"), {"200"}, kYearFirst},
    };
}

std::vector<EffectCase> constantAndJoinCases()
{
    return {
        // Read as an identifier, "con_line" would compare the column with itself.
        {documents("con_line = \"con_line\""), {}},
        {documents("con_line = \"S\""), {"1", "2"}},
        {u"SELECT \"It's \"\"ok\"\"\" FROM gn_docum WHERE cod_docu = 1 AND cod_empr = 9"_qs, {"It's \"ok\""}},
        {documents("\"S\" = con_line"), {"1", "2"}},
        {documents("con_line IN (\"N\", \"X\")"), {"3"}},
        {documents("con_line LIKE \"N%\""), {"3"}},
        {documentAndCounter(1), {"S|10|P"}},
        {documentAndCounter(2), {"S|99|NULL"}}, // no counter 99: the document stays
        {documentAndCounter(8), {}},
        // A condition on the inner table restricts the join, not the document rows.
        {u"SELECT d.cod_docu FROM gn_docum d, gn_conse c WHERE (d.cod_empr *= c.cod_empr) "
         "AND (d.cod_cons *= c.cod_cons) AND c.per_cons = \"A\" AND d.cod_empr = 9 ORDER BY 1"_qs,
         {"1", "2", "3"}},
    };
}

std::vector<EffectCase> textFunctionCases()
{
    return {
        {employees("(UPPER(NOM_EMPL) like UPPER('ñand%'))"), {"300"}},
        {employees("(UPPER(APE_EMPL) like UPPER('núñez'))"), {"100"}},
        {employees("UPPER(APE_EMPL) = 'ÁLVAREZ'"), {"300"}},
        {employees("LOWER(NOM_EMPL) = 'ñandú'"), {"300"}},
        {employees("NOM_EMPL LIKE 'Jos_'"), {"200"}},       // _ is one character, also é
        {employees("NOM_EMPL LIKE 'jos_'"), {}},            // case-sensitive
        {employees("APE_EMPL LIKE '%ñ%'"), {"100", "200"}}, // Núñez, Peña
        {employees("NOM_EMPL LIKE 'Ñ%'"), {"300"}},
        {employees("NOM_EMPL LIKE 'ñ%'"), {}},
        {employees("UPPER(APE_EMPL) LIKE UPPER('álv%')"), {"300"}},     // á -> Á
        {employees("UPPER(NOM_EMPL) LIKE UPPER('ana maría')"), {"100"}}, // í -> Í
        {employees("UPPER(APE_EMPL) = 'PEÑA'"), {"200"}},                // ñ -> Ñ
        {employees("LOWER(APE_EMPL) = 'álvarez'"), {"300"}},             // Á -> á
        {employees("LOWER(APE_EMPL) LIKE '%ñ%'"), {"100", "200"}},
        {employees("APE_EMPL LIKE 'Pe_a'"), {"200"}}, // _ is one character, also ñ
        {employees("UPPER(LTRIM(RTRIM(NOM_EMPL))) = 'LUIS'"), {"400"}},
        {employees("LTRIM(NOM_EMPL) = 'Luis '"), {"400"}},
        {employees("RTRIM(NOM_EMPL) = '  Luis'"), {"400"}},
    };
}

std::vector<EffectCase> parameterCases()
{
    // A date parameter is the instant it holds: midnight of its day against a DATETIME
    // column, so 12/03 at 10:30 is later than :DIA; against a DATE column, the day.
    const std::vector<Param> march = {dateParam("DIA", 2024, 3, 12), dateParam("OTRO", 2024, 3, 13),
                                      dateTimeParam("HORA", 2024, 3, 12, 10, 30)};
    const std::vector<Param> birthDays = {dateParam("NACI", 1980, 1, 15), dateTimeParam("OTRA", 1990, 6, 30, 8, 0)};
    const QString dayFirst = QStringLiteral("dd/mm/yyyy");
    return {
        // The contracts query shape: a contract touches the period when it starts or ends
        // within it. 300 ends on the last day at 00:00, 400 starts on the first day.
        {u"SELECT B.cod_empl FROM nm_contr B WHERE (((B.fec_ingr >= :PFEC_INIC) AND (B.fec_ingr <= :PFEC_FINA)) "
         "OR ((B.fec_venc >= :pfec_inic) AND (B.fec_venc <= :PFEC_FINA))) AND (B.cod_empr= :PSMCOD_EMPR) ORDER BY 1"_qs,
         {"300", "400"}, dayFirst,
         {dateParam("PFEC_INIC", 2024, 3, 13), dateParam("PFEC_FINA", 2024, 3, 31),
          {u"PSMCOD_EMPR"_qs, platform::ParamType::SmallInt, platform::ParamDirection::Input, Variant(qint16(9))}}},
        {contracts("FEC_INGR = :DIA"), {"200"}, dayFirst, march},
        {contracts("FEC_INGR <> :DIA"), {"100", "300", "400"}, dayFirst, march},
        {contracts("FEC_INGR < :DIA"), {"300"}, dayFirst, march},
        {contracts("FEC_INGR <= :DIA"), {"200", "300"}, dayFirst, march},
        {contracts("FEC_INGR > :DIA"), {"100", "400"}, dayFirst, march},
        {contracts("FEC_INGR >= :DIA"), {"100", "200", "400"}, dayFirst, march},
        {contracts("FEC_INGR BETWEEN :DIA AND :OTRO"), {"100", "200", "400"}, dayFirst, march},
        {contracts("FEC_INGR NOT BETWEEN :DIA AND :OTRO"), {"300"}, dayFirst, march},
        {contracts("FEC_INGR IN (:DIA, :OTRO)"), {"200", "400"}, dayFirst, march},
        {contracts("FEC_INGR NOT IN (:DIA)"), {"100", "300", "400"}, dayFirst, march},
        {contracts("FEC_INGR IN ('11/03/2024', :DIA)"), {"200", "300"}, dayFirst, march}, // the text is its whole day
        {contracts(":DIA = FEC_INGR"), {"200"}, dayFirst, march},
        {contracts(":DIA < FEC_INGR"), {"100", "400"}, dayFirst, march},
        {contracts("FEC_INGR = :HORA"), {"100"}, dayFirst, march},
        {contracts("FEC_INGR < :HORA"), {"200", "300"}, dayFirst, march},
        {employees("FEC_NACI = :NACI"), {"100"}, dayFirst, birthDays},
        {employees("FEC_NACI < :NACI"), {"400"}, dayFirst, birthDays},
        {employees("FEC_NACI >= :NACI"), {"100", "200"}, dayFirst, birthDays},
        {employees("FEC_NACI = :OTRA"), {"200"}, dayFirst, birthDays}, // a time does not move a date
        {employees("FEC_NACI BETWEEN :NACI AND :OTRA"), {"100", "200"}, dayFirst, birthDays},
        {employees("FEC_NACI IN (:NACI, :OTRA)"), {"100", "200"}, dayFirst, birthDays},
    };
}

class SuiteDialectEffect : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demo_ = new test_support::DemoServer();
        test_support::rawExec(demo_->databasePath(), kCaseRows);
        backend_ = server::openBackend(demo_->backendSetting())->forUser(u"DEMO"_qs);
    }
    static void TearDownTestSuite()
    {
        backend_.reset();
        delete demo_;
    }

    static QStringList rows(const EffectCase& c)
    {
        const platform::DataPacket packet = backend_->clientQuery(c.sql, c.params, c.dateFormat, -1);
        QStringList result;
        for (std::size_t r = 0; r < packet.rowCount(); ++r) {
            QStringList values;
            for (std::size_t column = 0; column < packet.fields.size(); ++column) {
                const Variant& value = packet.cell(r, column);
                values << (value.isNull() ? u"NULL"_qs : value.toString());
            }
            result << values.join(u'|');
        }
        return result;
    }

    static void expectRows(const std::vector<EffectCase>& cases)
    {
        const bool onPostgres = demo_->engineCode() == u"PG";
        for (const EffectCase& c : cases) {
            SCOPED_TRACE(c.sql.toStdString() + " [" + c.dateFormat.toStdString() + "] on "
                         + demo_->engineCode().toStdString());
            if (onPostgres && c.onPostgres == OnPostgres::Refused) {
                EXPECT_THROW(rows(c), platform::EDatabaseError);
                continue;
            }
            try {
                EXPECT_EQ(rows(c), c.rows);
            } catch (const platform::EDatabaseError& error) {
                ADD_FAILURE() << error.message().toStdString();
            }
        }
    }

    static inline test_support::DemoServer* demo_ = nullptr;
    static inline std::shared_ptr<server::Backend> backend_;
};

TEST_F(SuiteDialectEffect, DateTextsMeanTheWholeDayInTheSessionFormat) { expectRows(dateTextCases()); }

TEST_F(SuiteDialectEffect, DoubleQuotedTextsAreConstantsAndTheOuterJoinKeepsEveryRowOfTheLeftTable)
{
    expectRows(constantAndJoinCases());
    // Two constants written together are no constant of the dialect; rebuilt as 'S''S'
    // they would be the one constant S'S.
    EXPECT_THROW(rows({documents("con_line = \"S\"'S'"), {}}), platform::EDatabaseError);
}

TEST_F(SuiteDialectEffect, UpperLowerLikeAndTrimHandleSpanishLetters) { expectRows(textFunctionCases()); }

TEST_F(SuiteDialectEffect, ABackslashInALikePatternIsItselfAndDoubleEqualsCompares)
{
    // Taken for an escape character, the backslashes would find the document named C:Varsel%.
    expectRows({{documents("nom_docu LIKE 'C:\\Varsel\\%'"), {"1"}}, {documents("cod_docu == 2"), {"2"}}});
}

TEST_F(SuiteDialectEffect, ParametersBindByNameAndDatesCompareAsTheColumnStoresItsValues)
{
    expectRows(parameterCases());
}

TEST(SuiteDialect, ANamedParameterUsedSeveralTimesIsOneParameter)
{
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
        const server::dialect::Translation translation = translate(
            u"SELECT 1 FROM nm_contr WHERE fec_ingr >= :PFEC_INIC AND fec_venc >= :pfec_inic AND cod_empr = :Empresa"_qs,
            engine, {});
        EXPECT_EQ(translation.parameters, QStringList({"PFEC_INIC", "EMPRESA"}));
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
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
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
