// The PostgreSQL backend on a real PostgreSQL server (the one scripts/test starts): the
// suite's dialect has the same effect there as on SQLite, the guards refuse what a client
// may not do before anything reaches the database, the roles' privileges refuse it again
// underneath, and a user's companies bound what his statements see and change.

#include "embedded/SqliteBackend.h"
#include "postgres/PostgresBackend.h"
#include "postgres/PostgresReadiness.h"
#include "session/AnswerMemory.h"
#include "session/CallScope.h"

#include "server/core/sqlite/SqliteFixture.h"
#include "support/Failures.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"
#include "support/server/ModuleStatements.h"

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <future>
#include <thread>
#include <memory>
#include <string>
#include <vector>

using platform::DataPacket;
using platform::Param;
using platform::ParamDirection;
using platform::ParamType;
using platform::Variant;
using server::postgres::ConnectionSetting;
using server::postgres::parseSetting;
using server::postgres::PostgresBackend;
using server::postgres::QueryLimits;
using test_support::failureOf;
using ::testing::AnyOf;
using ::testing::HasSubstr;

namespace {

// The same text means different days under the two orders: 12/03/2024 is 12 March here and 3
// December under the month-first order below. The tests pass one of them with each statement as
// the session's format.
const QString kDayFirst = QStringLiteral("dd/mm/yyyy");
const QString kMonthFirst = QStringLiteral("mm/dd/yyyy");
// The tables a changing statement may write, handed over as the last argument of the executing
// calls. The two spellings differ in case on purpose or not, but statements naming gn_conse and
// gn_perco in lower case pass with this list, so the comparison has to ignore case.
const QStringList kCounters = {QStringLiteral("gn_conse"), QStringLiteral("GN_PERCO")};

// The value is a bare day with no time added, which the date-parameter case depends on: bound
// against a date-time column it stands for midnight, unlike a date written as text.
Param dateParam(const char* name, int year, int month, int day)
{
    return {QString::fromLatin1(name), ParamType::Date, ParamDirection::Input,
            Variant::fromDate(platform::encodeDate(year, month, day))};
}

Param textParam(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), ParamType::String, ParamDirection::Input, Variant(value)};
}

// The cast makes the Variant hold a 16-bit integer that agrees with the declared SmallInt type; a
// plain int would choose another kind of value.
Param smallIntParam(const char* name, int value)
{
    return {QString::fromLatin1(name), ParamType::SmallInt, ParamDirection::Input, Variant(static_cast<qint16>(value))};
}

// Rows that the cases below look for, written into the demo file before the server copies it.
const char* const kFixtureRows =
    "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, FEC_NOTA, TIP_ALER) VALUES ('Prueba', 1, '2024-03-12 00:00:00', 'G'),"
    " ('Prueba', 2, '2024-03-12 10:30:00', 'G'), ('Prueba', 3, '2024-03-13 00:00:00', 'G'), ('Valores', 7, NULL, 'G');"
    "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (1, 99999901, 'Íñigo', 'Peña Álvarez');";

// A packet as text: each field with its type, size, required and key flags, then each row.
std::vector<std::string> describe(const DataPacket& packet)
{
    // The field line goes in first whatever the number of rows, so an empty result gives one line
    // and a result of n rows gives n + 1. Callers use this to tell an empty answer. Field names
    // are upper-cased so that the engines may differ in the case they return.
    std::vector<std::string> lines;
    std::string fields;
    for (const platform::FieldDescriptor& f : packet.fields)
        fields += QStringLiteral("%1:%2:%3:%4%5 ")
                      .arg(f.name.toUpper())
                      .arg(static_cast<int>(f.type))
                      .arg(f.size)
                      .arg(f.required ? QStringLiteral("R") : QString())
                      .arg(f.key ? QStringLiteral("K") : QString())
                      .toStdString();
    lines.push_back(fields);
    for (std::size_t row = 0; row < packet.rowCount(); ++row) {
        std::string line;
        // Each cell is written according to its kind: NULL first, since it has no value to read,
        // then dates as numbers with six decimals, so that the last bits of a double do not decide
        // the comparison, and bytes as hexadecimal, so that a differing byte shows in the failure
        // text.
        for (std::size_t column = 0; column < packet.fields.size(); ++column) {
            const Variant& v = packet.cell(row, column);
            if (v.isNull())
                line += "NULL";
            else if (v.kind() == platform::VariantKind::Date)
                line += "date " + QString::number(v.toDate(), 'f', 6).toStdString();
            else if (v.kind() == platform::VariantKind::Bytes)
                line += "bytes " + v.toBytes().toHex().toStdString();
            else
                line += v.toString().toStdString();
            line += " | ";
        }
        lines.push_back(line);
    }
    return lines;
}

// A libpq connection of one of the server's roles, or of the fixture's owner.
class RawConnection {
public:
    // The setting must be the prefix followed by libpq's keyword=value text, because the user is
    // simply appended as one more keyword. With a null user nothing is appended and libpq picks
    // its default user, which is how the tests connect as the owner of the database.
    RawConnection(const QString& setting, const char* user)
    {
        const QByteArray conninfo = setting.mid(QStringLiteral("postgresql:").size()).toUtf8()
            + (user != nullptr ? QByteArray(" user=") + user : QByteArray());
        // PQconnectdb hands back an object to be released even when the connection fails, so it
        // goes into the owning pointer before its status is looked at. A constructor cannot use
        // the ASSERT macros, which return from the function, so the failure is recorded and the
        // test goes on.
        connection_.reset(PQconnectdb(conninfo.constData()));
        if (PQstatus(connection_.get()) != CONNECTION_OK)
            ADD_FAILURE() << PQerrorMessage(connection_.get());
    }

    // The SQLSTATE of the statement's failure, or "" when it ran.
    std::string failureCode(const char* sql)
    {
        // PQexec accepts several statements separated by semicolons and returns the result of the
        // last one it ran, stopping at the first failure. The lock test relies on this to open a
        // transaction and update in a single call.
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection_.get(), sql), &PQclear);
        // The field is null for a result that is not an error, which becomes the empty text
        // meaning success. The code belongs to the result, so it is copied into the returned
        // string before the result is released.
        const char* code = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        return code != nullptr ? code : "";
    }

    // Each row's values joined by blanks.
    std::vector<std::string> rows(const char* sql)
    {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection_.get(), sql), &PQclear);
        // A failed query comes back as one line holding PostgreSQL's message. A comparison then
        // fails with the reason in view, and scalar() still finds a first element.
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            return {PQerrorMessage(connection_.get())};
        std::vector<std::string> lines;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            std::string line;
            // Every value arrives as text, booleans as t or f. PQgetvalue gives an empty string
            // for NULL, so a NULL and an empty text look the same here; queries that must tell
            // them apart have to do so in SQL.
            for (int column = 0; column < PQnfields(result.get()); ++column)
                line += (column > 0 ? " " : "") + std::string(PQgetvalue(result.get(), row, column));
            lines.push_back(line);
        }
        return lines;
    }

    // The query must give at least one row, because the first element of an empty list is
    // undefined. The callers ask for aggregates or a SELECT without FROM, which return exactly one
    // row even over empty tables.
    std::string scalar(const char* sql) { return rows(sql).front(); }

private:
    // The deleter is part of the type, so the connection is closed when the object goes out of
    // scope, also when a failed ASSERT leaves the test early. An open transaction is then rolled
    // back by the server.
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection_{nullptr, &PQfinish};
};

// One server and one database serve all the tests of this suite, so a test that changes something
// lasting must put it back or leave it where no other test looks. The rows added in the setup are
// the ones the date, letter and key cases search for.
class PostgresBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The order counts: the rows go into the SQLite file first, and the PostgreSQL setting is
        // asked for afterwards, so that both engines hold the same rows when the cases compare
        // them.
        demo_ = new test_support::DemoServer();
        test_support::rawExec(demo_->databasePath(), kFixtureRows);
        setting_ = new QString(demo_->backendSetting());
    }
    static void TearDownTestSuite()
    {
        // Both objects live on the heap so that they end with the suite here, and not at program
        // exit among the other static objects.
        delete setting_;
        delete demo_;
    }

    // As the demo user, who works in every company.
    static PostgresBackend open(const QueryLimits& limits = {})
    {
        // Two steps: the inner backend is opened from the setting and the limits, the outer one
        // binds it to a user. The second step is needed to read anything of a company, since the
        // database shows no company's rows to a role without a user, as the last test of the
        // document checks.
        return PostgresBackend(PostgresBackend(parseSetting(*setting_), limits), u"DEMO"_qs);
    }

    // What a refused statement could have changed: the rows and the tables of the database.
    static std::string contents()
    {
        // A fresh owner connection reads committed data that no row policy narrows. Row counts
        // show inserts and deletes, the sum shows a changed counter, and the count in pg_class
        // shows a table or index created or dropped. The parts are joined with ||, so a NULL in
        // one would make the whole text NULL, read as empty.
        RawConnection owner(*setting_, nullptr);
        return owner.scalar("SELECT (SELECT count(*) FROM gn_empre) || '/' || (SELECT sum(num_cons) FROM gn_conse) || '/'"
                            " || (SELECT count(*) FROM bi_emple) || '/' || (SELECT count(*) FROM pg_class"
                            " WHERE relnamespace = 'public'::regnamespace)");
    }

    static inline test_support::DemoServer* demo_ = nullptr;
    static inline QString* setting_ = nullptr;
};

// The name tells the cases apart in a failure's trace. The statement, its parameters and the date
// order go unchanged to both engines, so any difference between the answers comes from the engines
// or their backends.
struct SameEffectCase {
    const char* name;
    QString sql;
    std::vector<Param> params;
    QString dateFormat;
};

// SQLite's answer is the expected one, so no result is written down here. Fields are compared
// along with the rows, which means that types, sizes and the required and key flags must agree
// too.
TEST_F(PostgresBackendTest, TheDialectHasTheSameEffectAsOnSqlite)
{
    // The date cases rest on three notes: 1 at midnight of 12 March, 2 at 10:30 that day, 3 at
    // midnight of 13 March. By the rules in the titles, = '12/03/2024' finds 1 and 2, the range
    // finds all three, and <= with the date parameter finds 1 alone, because 10:30 is after
    // midnight. The month-first case would find nothing if its text were read day first, as 3
    // December.
    const std::vector<SameEffectCase> cases = {
        {"a double-quoted text is a constant",
         u"select cod_empr, cod_docu, con_line from gn_docum where con_line = \"S\" order by cod_empr, cod_docu"_qs, {}, kDayFirst},
        {"*= keeps every row of the outer table",
         u"select d.cod_empr, d.cod_docu, c.per_cons from gn_docum d, gn_conse c where d.cod_empr *= c.cod_empr "
         "and d.cod_cons *= c.cod_cons order by d.cod_empr, d.cod_docu"_qs, {}, kDayFirst},
        {"a date text is the whole day of a date-time column",
         u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota = '12/03/2024' order by rmt_nota"_qs, {}, kDayFirst},
        {"a date text bounds the whole day",
         u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota <= '12/03/2024' order by rmt_nota"_qs, {}, kDayFirst},
        {"a date text range",
         u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota between '12/03/2024' and '13/03/2024' "
         "order by rmt_nota"_qs, {}, kDayFirst},
        {"a date text list",
         u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota in ('13/03/2024') order by rmt_nota"_qs, {}, kDayFirst},
        {"the session's format orders the date text",
         u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota > '03/12/2024' order by rmt_nota"_qs, {}, kMonthFirst},
        {"a date parameter is midnight against a date-time column",
         u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota <= :FECHA order by rmt_nota"_qs,
         {dateParam("fecha", 2024, 3, 12)}, kDayFirst},
        {"UPPER and LOWER know Spanish letters",
         u"select upper(nom_empl) as nombre, lower(ape_empl) as apellido from bi_emple where cod_empl = 99999901"_qs, {}, kDayFirst},
        {"LIKE is case-sensitive and _ is one letter",
         u"select cod_empl from bi_emple where ape_empl like 'Pe_a %' and ape_empl not like 'pe%' "
         "and upper(nom_empl) like 'ÍÑ%'"_qs, {}, kDayFirst},
        {"a backslash in a LIKE pattern is itself",
         u"select count(*) as archivos from gn_nfile where rut_file like 'C:\\VARSEL\\Documentos\\%'"_qs, {}, kDayFirst},
        {"LTRIM and RTRIM take the blanks of their side",
         u"select '[' || ltrim('  a  ') || '|' || rtrim('  a  ') || ']' as recortado from gn_empre where cod_empr = 1"_qs, {}, kDayFirst},
        {"one name is one parameter, in any case",
         u"select count(*) as empleados from bi_emple where cod_empr = :empresa and cod_empr = :EMPRESA"_qs,
         {smallIntParam("Empresa", 1)}, kDayFirst},
        {"== compares",
         u"select nom_empr from gn_empre where cod_empr == 1"_qs, {}, kDayFirst},
        {"aggregates settle their types as SQLite's do",
         u"select count(*) as notas, max(rmt_nota) as ultima, sum(rmt_nota) as suma from gn_notas"_qs, {}, kDayFirst},
        {"binary columns come back byte for byte",
         u"select cod_empr, bmp_repo from gn_empre order by cod_empr"_qs, {}, kDayFirst},
        {"a query of the WITH clause takes a column list",
         u"with recursive c(x) as (select 1 union all select x + 1 from c where x < 5) select x from c"_qs, {}, kDayFirst},
        {"table columns are required and keys as declared",
         u"select * from gn_perco order by cod_empr, cod_cons, ano_peri, mes_peri"_qs, {}, kDayFirst},
    };
    PostgresBackend postgres = open();
    // The same user on both: what of the notes he may see.
    const std::shared_ptr<server::Backend> sqlite = server::SqliteBackend(demo_->databasePath()).forUser(u"DEMO"_qs);
    // failureOf turns an exception into text, so a statement refused by one engine is reported
    // under its case's name and the remaining cases still run.
    for (const SameEffectCase& each : cases) {
        SCOPED_TRACE(each.name);
        const QString onPostgres = failureOf([&] {
            // The -1 sets no row limit on the client's side; what remains is the backend's own
            // maximum.
            const std::vector<std::string> expected = describe(sqlite->clientQuery(each.sql, each.params, each.dateFormat, -1));
            EXPECT_EQ(describe(postgres.clientQuery(each.sql, each.params, each.dateFormat, -1)), expected);
            // Two empty answers would be equal and prove nothing. One line is just the fields, so
            // more than one means that the case really reached some row.
            EXPECT_GT(expected.size(), 1U) << "the case finds no rows";
        });
        EXPECT_EQ(onPostgres, test_support::kNoError);
    }
}

TEST_F(PostgresBackendTest, TheSchemaHasTheTablesColumnsTypesAndKeysOfTheSqliteSchema)
{
    // SQLite's declared types and what schema.sql for PostgreSQL makes of them.
    const auto postgresType = [](QString declared) {
        // Any type with a length becomes character varying with the same length: VARCHAR(40) and
        // CHAR(40) both give character varying(40). This is looked at first, as the table below
        // knows only types without a length. A type in neither place gets a question mark, which
        // matches no PostgreSQL type and so names itself in the failure.
        declared = declared.toUpper();
        if (declared.contains(u"CHAR("))
            return QStringLiteral("character varying") + declared.mid(declared.indexOf(u'('));
        static const QHash<QString, QString> types = {
            {u"SMALLINT"_qs, u"smallint"_qs}, {u"INTEGER"_qs, u"integer"_qs}, {u"BIGINT"_qs, u"bigint"_qs}, {u"FLOAT"_qs, u"double precision"_qs},
            {u"DATE"_qs, u"date"_qs}, {u"DATETIME"_qs, u"timestamp(0) without time zone"_qs}, {u"TEXT"_qs, u"text"_qs},
            {u"BLOB"_qs, u"bytea"_qs}};
        return types.value(declared, u"? "_qs + declared);
    };
    std::vector<std::string> expected;
    // Each column becomes one line of table, column, translated type, t or f for NOT NULL, and its
    // place in the primary key. That place counts from 1 and is 0 outside the key, so a key of two
    // columns shows 1 and 2. The name filter leaves out SQLite's internal tables.
    for (const auto& row : test_support::DatabaseFile::query(
             demo_->databasePath(), u"SELECT m.name, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_schema m, "
                                    "pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'"_qs))
        expected.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                               .arg(row[0].toString().toLower(), row[1].toString().toLower(), postgresType(row[2].toString()),
                                    row[3].toInt() != 0 ? u"t"_qs : u"f"_qs, row[4].toString())
                               .toStdString());
    RawConnection owner(*setting_, nullptr);
    // The catalogue query has to produce the same five items in the same order, since rows() joins
    // them with blanks into the text built above. WITH ORDINALITY numbers the key's columns from
    // 1, and coalesce gives 0 to a column outside it, as SQLite does. System and dropped columns
    // stay in pg_attribute and are filtered out.
    std::vector<std::string> actual = owner.rows(
        "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull,"
        "       coalesce((SELECT k.position FROM pg_index i, unnest(i.indkey) WITH ORDINALITY AS k(attnum, position)"
        "                  WHERE i.indrelid = c.oid AND i.indisprimary AND k.attnum = a.attnum), 0)"
        "  FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid"
        " WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped"
        // The sessions the servers of one database share: the embedded server keeps its own.
        "   AND c.relname <> 'sv_sesio'");
    // Neither query asks for an order, and the two databases might sort names differently, so both
    // lists are sorted here by the same rule before they are compared element by element.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_THAT(actual, ::testing::ContainerEq(expected));
}

TEST_F(PostgresBackendTest, ADateTextParameterIsReadInTheSessionsDateOrder)
{
    PostgresBackend backend = open();
    const QString sql = u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota >= :DESDE"_qs;
    // Both texts mean 13 March 2024 in their own order, and note 3 is the one 'Prueba' note from
    // that day on. Since 13 cannot be a month, a text read in the wrong order cannot quietly pass
    // as another valid day.
    for (const auto& [format, text] : {std::pair{kDayFirst, u"13/03/2024"_qs}, std::pair{kMonthFirst, u"03/13/2024"_qs}}) {
        const DataPacket rows = backend.clientQuery(sql, {textParam("DESDE", text)}, format, -1);
        ASSERT_EQ(rows.rowCount(), 1U) << format.toStdString();
        EXPECT_EQ(rows.cell(0, 0).toInt(), 3) << format.toStdString();
    }
}

TEST_F(PostgresBackendTest, EachValueComesBackAsItWasBound)
{
    // The time has whole seconds and zero milliseconds. Date-time columns are timestamp(0) in the
    // PostgreSQL schema, which keeps no fraction of a second, so a finer time could not come back
    // equal.
    const double writtenAt = platform::encodeDate(2024, 3, 12) + platform::encodeTime(10, 30, 15, 0);
    // Quotes, a backslash and letters beyond ASCII are what would be altered if a value were
    // pasted into the statement's text, or converted with the wrong encoding or escaping, instead
    // of being bound.
    const QString text = u"Año 'nuevo' \\ ñandú"_qs;
    // The same list goes to all the statements below although none of them uses every name:
    // parameters are found by name, and those a statement does not mention are left aside. The
    // first five follow the order of the columns selected later.
    const std::vector<Param> values = {
        {u"FORMULARIO"_qs, ParamType::String, ParamDirection::Input, Variant(u"Valores"_qs)},
        {u"NUMERO"_qs, ParamType::Integer, ParamDirection::Input, Variant(static_cast<qint32>(7))},
        {u"EMPRESA"_qs, ParamType::SmallInt, ParamDirection::Input, Variant(static_cast<qint16>(2))},
        {u"EMPLEADO"_qs, ParamType::Float, ParamDirection::Input, Variant(1234567890.0)},
        {u"HORA"_qs, ParamType::DateTime, ParamDirection::Input, Variant::fromDate(writtenAt)},
        {u"TEXTO"_qs, ParamType::Memo, ParamDirection::Input, Variant(text)},
        {u"VACIO"_qs, ParamType::String, ParamDirection::Input, Variant::null()},
    };
    PostgresBackend backend = open();
    // The one table that the server's own statement may write here, in the same role as the
    // counters list for client statements.
    const QStringList links = {QStringLiteral("GN_CONOT")};
    ASSERT_EQ(backend.serverExecute(u"insert into gn_conot (for_nota, rmt_nota, cod_empr, cod_empl, act_hora, act_usua, "
                                    "act_esta) values (:FORMULARIO, :NUMERO, :EMPRESA, :EMPLEADO, :HORA, :VACIO, 'A')"_qs,
                                    values, kDayFirst, links),
              1);
    const DataPacket row = backend.serverQuery(
        u"select for_nota, rmt_nota, cod_empr, cod_empl, act_hora, act_usua from gn_conot where for_nota = :FORMULARIO"_qs,
        values, kDayFirst);
    ASSERT_EQ(row.rowCount(), 1U);
    // Column n of the answer is compared with parameter n, so the select list and the first five
    // parameters must keep the same order. The sixth column was bound to VACIO, which is not the
    // sixth parameter, and is therefore checked for NULL on its own.
    for (std::size_t column = 0; column < 5; ++column)
        EXPECT_EQ(row.cell(0, column), values[column].value) << row.fields[column].name.toStdString();
    EXPECT_TRUE(row.cell(0, 5).isNull());
    EXPECT_EQ(backend.serverQuery(u"select :TEXTO as texto from gn_empre where cod_empr = :EMPRESA"_qs, values, kDayFirst)
                  .cell(0, 0),
              Variant(text));
    // The second row repeats the four key columns and leaves out the others, so the key alone
    // causes the refusal. The engine's error must arrive as the application's own sentence,
    // followed by the engine's detail.
    EXPECT_THAT(failureOf([&] {
                    backend.serverExecute(u"insert into gn_conot (for_nota, rmt_nota, cod_empr, cod_empl) values "
                                          "(:FORMULARIO, :NUMERO, :EMPRESA, :EMPLEADO)"_qs,
                                          values, kDayFirst, links);
                }).toStdString(),
                HasSubstr("Ya existe un registro con la misma clave.\nDetalle: "))
        << "a second row with the same key";
    // The table is asked for in lower case and the key's columns come back in upper case, in the
    // order of the key.
    EXPECT_EQ(backend.primaryKey(u"gn_conot"_qs), QStringList({u"FOR_NOTA"_qs, u"RMT_NOTA"_qs, u"COD_EMPR"_qs, u"COD_EMPL"_qs}));
}

TEST_F(PostgresBackendTest, AReadingStatementRefusesEveryChangeBeforeItReachesTheDatabase)
{
    // Each statement is paired with a piece of the refusal that shows which rule stopped it: a
    // change, also one inside WITH or a locking read; structure; transactions; SET and COPY; a
    // second statement; a table out of reach, with or without its schema; a function not allowed.
    // In the last two, WITH gives a query a column list that looks like a call. The list itself is
    // no call, yet the real call after it must still be refused.
    const std::vector<std::pair<QString, const char*>> cases = {
        {u"insert into gn_empre (cod_empr, nom_empr, nit_empr) values (99, 'X', 1)"_qs, "no puede modificar datos"},
        {u"update gn_empre set nom_empr = 'X'"_qs, "no puede modificar datos"},
        {u"delete from gn_conse"_qs, "no puede modificar datos"},
        {u"with borrado as (delete from gn_conse returning *) select * from borrado"_qs, "no puede modificar datos"},
        {u"select * from gn_conse for update"_qs, "no puede modificar datos"},
        {u"select * into copia from gn_empre"_qs, "no puede modificar datos"},
        {u"create table t (a int)"_qs, "estructura"},
        {u"drop table gn_empre"_qs, "estructura"},
        {u"truncate gn_conse"_qs, "no puede modificar datos"},
        {u"begin"_qs, "transacciones"},
        {u"set default_transaction_read_only = off"_qs, "no se permite SET"},
        {u"copy gn_empre to '/tmp/empresas'"_qs, "no se permite COPY"},
        {u"select 1; delete from gn_empre"_qs, "una sentencia"},
        {u"select has_cred from sv_usuar"_qs, "no se permite leer la tabla sv_usuar"},
        {u"select count(*) from gn_empre where exists (select 1 from public.SV_PARAM)"_qs, "SV_PARAM"},
        {u"select rolname from pg_roles"_qs, "no se permite leer la tabla pg_roles"},
        {u"select table_name from information_schema.tables"_qs, "information_schema"},
        {u"select set_config('default_transaction_read_only', 'off', false)"_qs, "la función set_config no está permitida"},
        {u"select pg_catalog.pg_sleep(60)"_qs, "pg_sleep"},
        {u"select pg_read_file('/etc/passwd')"_qs, "pg_read_file"},
        {u"select current_setting('data_directory')"_qs, "current_setting"},
        {u"with pg_sleep(x) as (select 60) select pg_sleep(x) from pg_sleep"_qs, "la función pg_sleep no está permitida"},
        {u"with c(x) as (select 1), d(y) as (select 2) select c.x, set_config('a.b', 'c', false) from c, d"_qs,
         "la función set_config no está permitida"},
    };
    PostgresBackend backend = open();
    // The database is measured once before all the statements and once after them, so that even a
    // refusal with the right message fails the test if something was changed.
    const std::string before = contents();
    for (const auto& row : cases) {
        const QString& sql = row.first;
        SCOPED_TRACE(sql.toStdString());
        const QString message = failureOf([&] { backend.clientQuery(sql, {}, kDayFirst, -1); });
        EXPECT_THAT(message.toStdString(), HasSubstr(row.second));
    }
    EXPECT_EQ(contents(), before);
}

TEST_F(PostgresBackendTest, AChangingStatementWritesOnlyTheTablesOfTheCall)
{
    PostgresBackend backend = open();
    // The counter advances for real and affects exactly one row. This must run before the contents
    // are measured further down, because it changes the sum of the counters that contents()
    // includes.
    const QString advance = u"update gn_conse set num_cons = num_cons + 1 where cod_empr = :EMPRESA and cod_cons = 1"_qs;
    EXPECT_EQ(backend.clientExecute(advance, {smallIntParam("EMPRESA", 1)}, kDayFirst, kCounters), 1);
    // A permitted target is not enough: the second statement writes an allowed table but reads a
    // forbidden one, the third is refused for its WITH, and the fifth for carrying a second
    // statement. The last one is of an allowed form on an allowed table and is refused for its
    // value, which must reach the client as a sentence of the application.
    const std::vector<std::pair<QString, const char*>> refused = {
        {u"delete from bi_emple"_qs, "no se permite modificar la tabla bi_emple"},
        {u"update gn_conse set num_cons = (select count(*) from sv_usuar)"_qs, "sv_usuar"},
        {u"with x as (select 1) delete from gn_conse"_qs, "no se permite WITH"},
        {u"select * from gn_conse"_qs, "no modifica datos"},
        {u"update gn_conse set num_cons = 0; delete from gn_perco"_qs, "una sentencia"},
        {u"update gn_conse set num_cons = 'no es un número'"_qs, "Un valor no es válido para su columna"},
    };
    const std::string before = contents();
    for (const auto& row : refused) {
        const QString& sql = row.first;
        SCOPED_TRACE(sql.toStdString());
        const QString message = failureOf([&] { backend.clientExecute(sql, {}, kDayFirst, kCounters); });
        EXPECT_THAT(message.toStdString(), HasSubstr(row.second));
    }
    EXPECT_EQ(contents(), before);
}

// A database without its schema, its roles' privileges or its row security is refused
// when the backend opens, naming what is missing; the same list serves an administrator.
TEST_F(PostgresBackendTest, ADatabaseThatIsNotReadyIsRefusedAtOnceNamingWhatIsMissing)
{
    // The database has to be complete at the start; otherwise a lack that was already there could
    // be taken for the one a case produces.
    ASSERT_EQ(server::postgres::missingForService(parseSetting(*setting_)), QStringList());
    // breakIt and mendIt are opposite statements run as the owner. mendIt must restore exactly
    // what breakIt took away, policy text included, because the other tests of the suite use the
    // same database.
    struct Case {
        const char* name;
        const char* breakIt;
        const char* mendIt;
        const char* missing;
    };
    const Case cases[] = {
        {"notes without row security", "ALTER TABLE gn_notas DISABLE ROW LEVEL SECURITY",
         "ALTER TABLE gn_notas ENABLE ROW LEVEL SECURITY", "la tabla GN_NOTAS no tiene la seguridad de filas activa"},
        {"a policy dropped", "DROP POLICY empresas_del_usuario ON bi_emple",
         "CREATE POLICY empresas_del_usuario ON bi_emple USING (cod_empr IN (SELECT varsel_empresas_usuario())) "
         "WITH CHECK (cod_empr IN (SELECT varsel_empresas_usuario()))",
         "la tabla BI_EMPLE no tiene la seguridad de filas activa"},
        {"the reading role without a table", "REVOKE SELECT ON nm_contr FROM varsel_lectura",
         "GRANT SELECT ON nm_contr TO varsel_lectura", "el rol varsel_lectura no puede leer la tabla NM_CONTR"},
        {"the server's role unable to write notes", "REVOKE DELETE ON gn_nfile FROM varsel_servidor",
         "GRANT DELETE ON gn_nfile TO varsel_servidor", "el rol varsel_servidor no tiene DELETE sobre GN_NFILE"},
        {"a table missing", "ALTER TABLE ac_nivel RENAME TO ac_nivel_aparte", "ALTER TABLE ac_nivel_aparte RENAME TO ac_nivel",
         "falta la tabla AC_NIVEL"},
    };
    RawConnection owner(*setting_, nullptr);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_EQ(owner.failureCode(each.breakIt), "");
        // These two checks use EXPECT, not ASSERT, so that a wrong message does not leave the test
        // before the statement that mends the database has run.
        EXPECT_THAT(server::postgres::missingForService(parseSetting(*setting_)).join(u'|').toStdString(),
                    HasSubstr(each.missing));
        // Building the backend without a user is enough to see the refusal, since readiness is
        // checked on opening and not when a first statement arrives. The message must carry the
        // same text that the list gives an administrator.
        EXPECT_THAT(failureOf([&] { PostgresBackend(parseSetting(*setting_)); }).toStdString(),
                    AllOf(HasSubstr("no está lista para el servidor"), HasSubstr(each.missing)));
        ASSERT_EQ(owner.failureCode(each.mendIt), "");
    }
    // An empty list again shows that all the cases were mended, and that the check keeps nothing
    // from its earlier answers.
    EXPECT_EQ(server::postgres::missingForService(parseSetting(*setting_)), QStringList());
}

// These statements go straight to the database through libpq, past the backend's own checks, so
// what is tested is the privileges alone. They must hold even for a statement that the checks in
// front of them let through.
TEST_F(PostgresBackendTest, EachRoleMayDoItsJobAndNoMore)
{
    struct Case {
        const char* user;
        const char* sql;
        const char* failure; // SQLSTATE, "" when allowed
    };
    // 42501 insufficient privilege, 25006 read-only transaction.
    const std::vector<Case> cases = {
        {"varsel_lectura", "SELECT count(*) FROM bi_emple", ""},
        {"varsel_lectura", "SELECT count(*) FROM sv_usuar", "42501"},
        {"varsel_lectura", "SELECT count(nom_usua) FROM public.gn_usuar", ""},
        {"varsel_lectura", "SELECT pas_mbox FROM public.gn_usuar", "42501"},
        {"varsel_servidor", "SELECT pas_mbox FROM public.gn_usuar", "42501"},
        {"varsel_lectura", "UPDATE gn_conse SET num_cons = num_cons", "25006"},
        {"varsel_lectura", "CREATE TEMPORARY TABLE t (a int)", "25006"},
        {"varsel_escritura", "UPDATE gn_conse SET num_cons = num_cons", ""},
        {"varsel_escritura", "UPDATE gn_notas SET tem_nota = tem_nota", "42501"},
        {"varsel_escritura", "DELETE FROM bi_emple", "42501"},
        {"varsel_escritura", "SELECT count(*) FROM sv_param", "42501"},
        {"varsel_escritura", "CREATE TABLE t (a int)", "42501"},
        {"varsel_escritura", "CREATE TEMPORARY TABLE t (a int)", "42501"},
        {"varsel_servidor", "SELECT count(*) FROM sv_usuar", ""},
        {"varsel_servidor", "UPDATE gn_notas SET tem_nota = tem_nota", ""},
        {"varsel_servidor", "UPDATE sv_usuar SET blo_usua = 'N'", "42501"},
        {"varsel_servidor", "UPDATE gn_conse SET num_cons = num_cons", "42501"},
    };
    // Each case gets a connection of its own, so that neither the role nor a state left by an
    // earlier statement carries over. The updates that are allowed really run, but they set a
    // column to itself and leave the data as it was.
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.user) + ": " + each.sql);
        RawConnection role(*setting_, each.user);
        EXPECT_EQ(role.failureCode(each.sql), each.failure) << each.user << ": " << each.sql;
    }
}

TEST_F(PostgresBackendTest, RowsAndTimeAreLimited)
{
    // Each limit is set low enough to be met by its own statement: more than five employees exceed
    // the row limit, and the joins below exceed 100 ms.
    QueryLimits limits;
    limits.maxRows = 5;
    limits.maxMilliseconds = 100;
    PostgresBackend backend = open(limits);
    const QString employees = u"select cod_empl from bi_emple order by cod_empl"_qs;
    // With -1 the client sets no limit, so the backend's five applies and the sixth row makes the
    // whole query fail. The client is told, and does not get a shortened list that looks complete.
    EXPECT_EQ(failureOf([&] { backend.clientQuery(employees, {}, kDayFirst, -1); }),
              u"La consulta devuelve más de 5 filas, el máximo permitido; restrinja la selección."_qs);
    // A number asked for by the client is different: he gets the first three rows and no error,
    // because he knows that he asked for a part.
    EXPECT_EQ(backend.clientQuery(employees, {}, kDayFirst, 3).rowCount(), 3U) << "the client asked for three";
    // Joining four copies without a condition multiplies the rows: 100 employees would make 100
    // million combinations to count. The answer is a single row, so the row limit cannot be what
    // stops it.
    EXPECT_EQ(failureOf([&] {
                  backend.clientQuery(u"select count(*) from bi_emple a, bi_emple b, bi_emple c, bi_emple d"_qs, {},
                                      kDayFirst, -1);
              }),
              u"La sentencia superó el tiempo máximo de ejecución permitido (100 ms)."_qs);
    EXPECT_EQ(failureOf([&] {
                  // This query has no last row, yet the expected refusal is the one about rows,
                  // not time. Rows must therefore be counted while they arrive; waiting for the
                  // complete answer would end at the time limit.
                  backend.clientQuery(u"with recursive c(x) as (select 1 union all select x + 1 from c) select x from c"_qs,
                                      {}, kDayFirst, -1);
              }),
              u"La consulta devuelve más de 5 filas, el máximo permitido; restrinja la selección."_qs)
        << "a recursion without end";
    EXPECT_EQ(backend.clientQuery(u"select count(*) as n from gn_empre"_qs, {}, kDayFirst, -1).rowCount(), 1U)
        << "the connection works after a refusal";
}

// Short limits, so that what a hostile statement would do shows at once.
QueryLimits hostileLimits()
{
    // The sizes fit the cases below. A value may take 65 536 bytes and an answer 262 144, so a
    // text can be small enough as a value and still exceed the answer once it is repeated on
    // several rows.
    QueryLimits limits;
    limits.maxMilliseconds = 300;
    limits.maxWriteMilliseconds = 300;
    limits.maxValueBytes = 64 * 1024;
    limits.maxAnswerBytes = 256 * 1024;
    return limits;
}

// A null sqliteRefusal means that both engines must refuse with the same text. When it is set,
// SQLite may answer with either of the two, while PostgreSQL is still held to the first.
struct HostileCase {
    const char* name;
    QString sql;
    std::vector<Param> params;
    const char* refusal;
    const char* sqliteRefusal = nullptr; // where the embedded engine refuses otherwise
};

// Time a refusal may take on a loaded machine beyond the limit it enforces.
constexpr qint64 kStopMargin = 3000;

TEST_F(PostgresBackendTest, HostileStatementsAreRefusedOrStoppedWithinTheirLimitsOnBothEngines)
{
    const QString longText(40000, u'a'); // 80 000 bytes held
    // The parentheses are balanced and the condition inside is valid, so the depth is the one
    // ground for refusal: 10 000 levels against the 200 allowed.
    const QString nested = u"select count(*) as n from bi_emple where "_qs + QString(10000, u'(') + u"1 = 1"_qs
        + QString(10000, u')');
    // The parameter cases separate two limits. At two bytes a character, 40 000 letters are 80 000
    // bytes, more than a value may have. 30 000 letters are 60 000 bytes and pass as a value, but
    // five rows of them make 300 000 bytes, more than an answer may have. The endless statements
    // answer with one row, so only time or the growth of a text can stop them.
    const std::vector<HostileCase> cases = {
        {"a text parameter larger than a value may be",
         u"select count(*) as n from bi_emple where nom_empl = :t"_qs, {textParam("t", longText)},
         "El valor del parámetro T es demasiado grande"},
        {"a binary parameter larger than a value may be",
         u"select count(*) as n from bi_emple where nom_empl = :b"_qs,
         {{u"b"_qs, ParamType::Blob, ParamDirection::Input, Variant(QByteArray(100000, 'x'))}},
         "El valor del parámetro B es demasiado grande (100000 bytes; el máximo es 64 KB)."},
        {"ten thousand nested parentheses", nested, {}, "anida demasiados paréntesis (el máximo es 200)"},
        {"an answer larger than an answer may be",
         u"select :t as texto from bi_emple"_qs, {textParam("t", QString(30000, u'b'))},
         "La respuesta de la consulta supera el tamaño máximo permitido (256 KB)"},
        {"a statement that runs for ever",
         u"select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e"_qs, {},
         "La sentencia superó el tiempo máximo de ejecución permitido (300 ms)."},
        // PostgreSQL lets a text grow to a gigabyte, so its time limit stops it; SQLite's
        // limit on a value's length comes first, unless a loaded machine is so slow that the
        // time limit does: either is the statement stopped within its limits.
        {"a text that doubles in a recursion",
         u"with recursive r(s) as (select nom_empl || '' from bi_emple union all select s || s from r) "
         "select count(*) as n from r where length(s) > 0"_qs,
         {}, "La sentencia superó el tiempo máximo de ejecución permitido (300 ms).",
         "Un texto o un dato binario de la sentencia supera el tamaño máximo permitido (65536 bytes)."},
    };
    const QueryLimits limits = hostileLimits();
    PostgresBackend postgres = open(limits);
    server::SqliteBackend sqlite(demo_->databasePath(), limits);
    // The list's type is spelled out because the two pointers have different types and none could
    // be deduced from them; as pointers to the common base they go through the same loop.
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        for (const HostileCase& each : cases) {
            SCOPED_TRACE(backend->engineCode().toStdString() + ": " + each.name);
            QElapsedTimer clock;
            clock.start();
            const std::string refusal =
                failureOf([&] { backend->clientQuery(each.sql, each.params, kDayFirst, -1); }).toStdString();
            // Comparing addresses tells which engine is being tested. The time limit's message is
            // accepted from SQLite as well, since either limit may be met first.
            if (backend == &sqlite && each.sqliteRefusal != nullptr)
                EXPECT_THAT(refusal, AnyOf(HasSubstr(each.sqliteRefusal), HasSubstr(each.refusal)));
            else
                EXPECT_THAT(refusal, HasSubstr(each.refusal));
            // A correct message is not enough if it comes late: with a limit of 300 ms and the
            // margin of 3000 ms, the refusal must arrive within 3300 ms.
            EXPECT_LE(clock.elapsed(), limits.maxMilliseconds + kStopMargin);
        }
        EXPECT_EQ(backend->clientQuery(u"select count(*) as n from gn_empre"_qs, {}, kDayFirst, -1).rowCount(), 1U)
            << "the backend works after the refusals";
    }
}

TEST_F(PostgresBackendTest, AStatementOfACancelledCallStopsAtOnceOnBothEngines)
{
    // Both statements would run far longer than the margin. The second also builds and matches a
    // pattern for each combination, so the cancel has to work while the engine is busy with
    // expressions as well as with plain counting.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"a long join", u"select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e"_qs},
        {"a long match", u"select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e "
                         "where a.nom_empl || b.nom_empl like '%' || c.nom_empl || 'x'"_qs},
    };
    PostgresBackend postgres = open(); // the usual limits: it is the cancel that stops it
    server::SqliteBackend sqlite(demo_->databasePath());
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        for (const auto& row : cases) {
            const QString& sql = row.second;
            SCOPED_TRACE(backend->engineCode().toStdString() + ": " + row.first);
            // The backend asks only while the statement runs: cancelled from the first question.
            bool asked = false;
            // The assignment does two things: it records that the question was asked, and its
            // value, true, answers that the call is cancelled. The scope is not an argument of the
            // query; it is in force on this thread while the object lives, so it must be created
            // before the statement and outlast it.
            const server::CallScope call([&] { return asked = true; });
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(failureOf([&] { backend->clientQuery(sql, {}, kDayFirst, -1); }),
                      u"La sentencia se detuvo: el cliente abandonó la llamada o el servidor se está deteniendo."_qs);
            // Without this check the right message could come from a backend that never consulted
            // the call.
            EXPECT_TRUE(asked);
            // The bound is the margin alone: a call cancelled from the first question leaves no
            // running time of its own to allow for.
            EXPECT_LE(clock.elapsed(), kStopMargin);
        }
    }
}

TEST_F(PostgresBackendTest, AnEnginesRefusalCarriesItsOwnCodeOnBothEngines)
{
    // The statement copies a counter's row into its own table, so the copy has the key of the
    // original and the engine must refuse it. It depends on counter 1 of company 1 being there,
    // which also makes the select find a row.
    const QString duplicate =
        u"insert into gn_conse select * from gn_conse where cod_empr = 1 and cod_cons = 1"_qs;
    PostgresBackend postgres = open();
    server::SqliteBackend sqlite(demo_->databasePath());
    // PostgreSQL's SQLSTATE unique_violation; SQLite's extended SQLITE_CONSTRAINT_PRIMARYKEY.
    const std::pair<server::Backend*, QString> cases[] = {{&postgres, u"23505"_qs}, {&sqlite, u"1555"_qs}};
    for (const auto& row : cases) {
        server::Backend* const backend = row.first;
        SCOPED_TRACE(backend->engineCode().toStdString());
        // The exception is caught by its type here because failureOf gives only the text, and the
        // point is the code carried beside it. If the insert succeeds, the line after it reports
        // that as a failure.
        try {
            backend->clientExecute(duplicate, {}, kDayFirst, kCounters);
            ADD_FAILURE() << "the duplicate was written";
        } catch (const platform::EDatabaseError& error) {
            EXPECT_EQ(error.nativeCode(), row.second) << error.message().toStdString();
        }
    }
}

TEST_F(PostgresBackendTest, AWriteWaitingForAnotherOneIsToldSoWithinItsLimitOnBothEngines)
{
    const QueryLimits limits = hostileLimits();
    // The update sets the counter to itself. It needs the same lock as a real change, but leaves
    // the numbers as they were for the other tests.
    const QString counter = u"update gn_conse set num_cons = num_cons where cod_empr = 1"_qs;
    const std::string busy = "La base de datos está ocupada con la escritura de otro usuario desde hace más de 300 ms";

    PostgresBackend postgres = open(limits);
    RawConnection holder(*setting_, nullptr);
    // Both statements go in one call and no COMMIT follows, so the transaction stays open and
    // keeps company 1's rows locked. The lock lasts until the ROLLBACK below, or until the
    // connection closes if the test ends early.
    ASSERT_EQ(holder.failureCode("BEGIN; UPDATE gn_conse SET num_cons = num_cons WHERE cod_empr = 1"), "");

    server::SqliteBackend sqlite(demo_->databasePath(), limits);
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(demo_->databasePath().toUtf8().constData(), &file), SQLITE_OK);
    // The pointer closes the file on every way out, including a failed ASSERT on the next line;
    // closing also rolls back a transaction that is still open.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(file, &sqlite3_close);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first change. It
    // covers the whole file, where PostgreSQL locks just the rows that were updated.
    ASSERT_EQ(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        SCOPED_TRACE(backend->engineCode().toStdString());
        QElapsedTimer clock;
        clock.start();
        // The wait is bounded by the limit for writes, 300 ms here, and the message must say that
        // another user's write is the cause, not that the statement itself was slow.
        EXPECT_THAT(failureOf([&] { backend->clientExecute(counter, {}, kDayFirst, kCounters); }).toStdString(),
                    HasSubstr(busy));
        EXPECT_LE(clock.elapsed(), limits.maxWriteMilliseconds + kStopMargin);
    }
    // Both locks must be let go before the second loop, which uses the same backends again to show
    // that a refused wait leaves them able to write.
    holder.failureCode("ROLLBACK");
    sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        SCOPED_TRACE(backend->engineCode().toStdString());
        EXPECT_GT(backend->clientExecute(counter, {}, kDayFirst, kCounters), 0) << "the lock let go, the write goes through";
    }
}

TEST_F(PostgresBackendTest, TheAnswersOfCallsUnderWayShareOneBudgetOnBothEngines)
{
    constexpr qint64 kBudget = 2 * 1024 * 1024;
    server::AnswerMemory memory(kBudget);
    PostgresBackend postgres = open();
    server::SqliteBackend sqlite(demo_->databasePath());
    // The number of employees is read first, since the answer has one row for each and the text's
    // length is worked out from it. This query runs outside any call scope and so does not count
    // against the budget.
    const qint64 employees = postgres.clientQuery(u"select count(*) as n from bi_emple"_qs, {}, kDayFirst, -1).cell(0, 0).toInt64();
    ASSERT_GT(employees, 0);
    // An answer of some two thirds of the budget: one fits, two at once do not.
    const QString big = u"select :t as texto from bi_emple"_qs;
    // With 100 employees the text has 2 097 152 / 3 / 100 = 6990 letters. At two bytes each, 100
    // rows hold 1 398 000 bytes, about two thirds of the budget; two such answers would need 2 796
    // 000 and do not fit.
    const std::vector<Param> text = {textParam("t", QString(static_cast<qsizetype>(kBudget / 3 / employees), u'x'))};
    const QString refusal = u"El servidor de aplicaciones tiene ocupada su memoria con las respuestas de otras consultas; "
                            "inténtelo de nuevo en unos segundos o restrinja la selección."_qs;
    // The second call runs on a thread of its own because this one already has a call scope.
    // Waiting for its result here makes the order certain: it begins and ends while the first call
    // still holds its answer. The empty question and the greatest time point give it neither a
    // cancel nor a deadline.
    const auto inAnotherCall = [&](server::Backend& backend) {
        return std::async(std::launch::async, [&] {
                   const server::CallScope call({}, server::CallScope::Clock::time_point::max(), &memory);
                   return failureOf([&] { backend.clientQuery(big, text, kDayFirst, -1); });
               }).get();
    };
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        SCOPED_TRACE(backend->engineCode().toStdString());
        {
            // The scope is tied to the block, and its end is what gives the memory back. The
            // packet and the check of the other call have to stay inside, or there would be
            // nothing held to compete with.
            const server::CallScope call({}, server::CallScope::Clock::time_point::max(), &memory);
            const DataPacket held = backend->clientQuery(big, text, kDayFirst, -1);
            EXPECT_EQ(held.rowCount(), static_cast<std::size_t>(employees));
            // More than half the budget must be taken, or a second answer of the same size would
            // still fit and the refusal expected next could not happen.
            EXPECT_GT(memory.held(), kBudget / 2);
            EXPECT_EQ(inAnotherCall(*backend), refusal) << "while the first call holds its answer";
        }
        EXPECT_EQ(memory.held(), 0) << "given back when the call ended";
        // The same query that was refused now goes through, so the refusal came from the memory in
        // use at that moment and not from the size of the answer.
        EXPECT_EQ(inAnotherCall(*backend), test_support::kNoError);
    }
}

// A statement that runs until its call is cancelled or its limit stops it.
const QString kRunaway = u"select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e, bi_emple f"_qs;

// A client statement of the user on a thread of its own, under a call that the test
// cancels: its refusal ("" when it ran) once it ends.
class CallOfUser {
public:
    // The backends that forUser gives share the connections of the base, which lets the tests make
    // several users compete for one. The thread is started in the body, when all the members it
    // uses already exist.
    CallOfUser(PostgresBackend& base, const QString& user, const QString& sql)
        : backend_(base.forUser(user)), sql_(sql)
    {
        outcome_ = std::async(std::launch::async, [this] {
            // The scope is created inside the task, on the thread that runs the statement. Each
            // question from the backend sets one flag for the test to see and reads the other, so
            // a cancel takes effect at the next question.
            const server::CallScope call([this] {
                asked_ = true;
                return cancelled_.load();
            });
            return failureOf([&] { backend_->clientQuery(sql_, {}, kDayFirst, -1); });
        });
    }
    // The running task uses this object's members, so it must have ended before they go.
    // Cancelling first keeps the wait short for a statement that would otherwise run to its limit.
    // The future is no longer valid once outcome() has taken its result, and then there is nothing
    // left to wait for.
    ~CallOfUser()
    {
        cancel();
        if (outcome_.valid())
            outcome_.wait();
    }
    void cancel() { cancelled_ = true; }
    // Whether the backend asked about the call within half a minute: it does so only while
    // PostgreSQL works on it, with a connection.
    bool works() const
    {
        // The tests use this to be sure that a statement holds its connection before they start
        // the next one. The loop gives up the processor between looks and ends after 30 seconds,
        // so a backend that never asks fails the test and does not hang it.
        QElapsedTimer clock;
        clock.start();
        while (!asked_ && clock.elapsed() < 30000)
            std::this_thread::yield();
        return asked_;
    }
    bool endsWithin(int milliseconds) const
    {
        // A wait of zero milliseconds just looks whether the call has ended. It must come before
        // outcome(), which empties the future; after that there is nothing to wait on.
        return outcome_.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
    }
    // It waits for the end of the call and can be used once, since get() hands the result over.
    QString outcome() { return outcome_.get(); }

private:
    std::shared_ptr<server::Backend> backend_;
    QString sql_;
    // The flags are atomic because the test's thread and the statement's thread use them at the
    // same time. The future stands last so that the members the task uses are initialised before
    // it and destroyed after it.
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> asked_{false};
    std::future<QString> outcome_;
};

TEST_F(PostgresBackendTest, OneUsersStatementsBeyondHisShareOfTheConnectionsWaitBehindAnotherUsers)
{
    QueryLimits limits;
    // With a single connection, who gets it next is decided by the backend's queue alone, which is
    // what the test observes.
    limits.maxConnections = 1;
    PostgresBackend base(parseSetting(*setting_), limits);
    CallOfUser first(base, u"DEMO"_qs, kRunaway);
    // The first statement must really hold the connection before the others are started; otherwise
    // one of them could take it and the order checked below would mean nothing.
    ASSERT_TRUE(first.works());
    // His second statement comes before the other user's, and waits for the one connection.
    CallOfUser second(base, u"DEMO"_qs, kRunaway);
    CallOfUser other(base, u"MGOMEZ"_qs, u"select count(*) as n from gn_empre"_qs);
    EXPECT_FALSE(other.endsWithin(200)) << "the one connection is busy";
    // Cancelling the first statement frees the connection while two are waiting. In plain order of
    // arrival it would go to the same user's second statement, which runs without end, and the
    // other user's short query would not finish in the time allowed next.
    first.cancel();
    ASSERT_TRUE(other.endsWithin(20000)) << "the other user waited behind the first user's second statement";
    EXPECT_EQ(other.outcome(), test_support::kNoError);
    // The zero wait is a look at this moment: the second statement may have got the connection or
    // still be waiting, but it must not have ended before the other user's.
    EXPECT_FALSE(second.endsWithin(0)) << "his second statement runs, or waits, after the other user's";
    second.cancel();
    EXPECT_EQ(first.outcome(), u"La sentencia se detuvo: el cliente abandonó la llamada o el servidor se está deteniendo."_qs);
}

TEST_F(PostgresBackendTest, WaitingForAConnectionCountsAgainstTheStatementsLimit)
{
    QueryLimits limits;
    limits.maxConnections = 1;
    // The limit is chosen against the margin so that the two outcomes can be told apart. If
    // waiting did not count, the second call would end after about 4000 + 4000 = 8000 ms, beyond
    // the 4000 + 3000 = 7000 ms allowed below.
    limits.maxMilliseconds = 4000;
    PostgresBackend base(parseSetting(*setting_), limits);
    CallOfUser first(base, u"DEMO"_qs, kRunaway);
    ASSERT_TRUE(first.works());
    // The wait and the statement together: the second would otherwise end at twice the limit.
    QElapsedTimer clock;
    clock.start();
    CallOfUser second(base, u"MGOMEZ"_qs, kRunaway);
    ASSERT_TRUE(second.endsWithin(limits.maxMilliseconds + kStopMargin));
    // Either refusal is right, depending on which comes first: the call may use up its time while
    // it waits, or get the connection when the first statement ends and have almost no time left
    // to run.
    EXPECT_THAT(second.outcome().toStdString(), ::testing::AnyOf(HasSubstr("tiempo máximo de ejecución permitido (4000 ms)"),
                                                                 HasSubstr("Las conexiones con la base de datos están ocupadas")));
    EXPECT_LE(clock.elapsed(), limits.maxMilliseconds + kStopMargin);
    EXPECT_EQ(first.outcome(), u"La sentencia superó el tiempo máximo de ejecución permitido (4000 ms)."_qs);
}

TEST_F(PostgresBackendTest, AStatementOfAServerThatStopsAnsweringFailsAtTheCallsDeadline)
{
    QueryLimits limits;
    // One connection makes the process to be stopped the very one that the next statement must
    // use.
    limits.maxConnections = 1;
    PostgresBackend base(parseSetting(*setting_), limits);
    const std::shared_ptr<server::Backend> backend = base.forUser(u"DEMO"_qs);
    const QString statement = u"select count(*) as n from gn_empre"_qs;
    // This query opens the reading connection, which stays open for later statements. Without it
    // the search below would find no process of the reading role.
    ASSERT_EQ(backend->clientQuery(statement, {}, kDayFirst, -1).rowCount(), 1U) << "the one reading connection is open";
    // The PostgreSQL process behind it stops, as a server that froze or a network that lost it.
    RawConnection owner(*setting_, nullptr);
    // The search is limited to this database and to the role that reading statements run under.
    // min() gives one value for one row; with no such process it would be NULL, read as an empty
    // text, and the conversion to a number would throw.
    const int reader = std::stoi(owner.scalar("SELECT min(pid) FROM pg_stat_activity WHERE usename = 'varsel_lectura'"
                                                   " AND datname = current_database()"));
    // The signal needs the PostgreSQL process to be on this machine and within this user's rights.
    // A stopped process keeps its socket open, so the client sees silence and not a closed
    // connection. It has to be continued afterwards, or it would stay stopped.
    ASSERT_EQ(::kill(reader, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    constexpr int kDeadlineMs = 1000;
    {
        // The deadline belongs to the call, separate from the statement's own time limit, which
        // PostgreSQL could not apply while its process is stopped. The client's side must
        // therefore watch the clock itself.
        const server::CallScope call({}, server::CallScope::Clock::now() + std::chrono::milliseconds(kDeadlineMs));
        EXPECT_EQ(failureOf([&] { backend->clientQuery(statement, {}, kDayFirst, -1); }),
                  u"La base de datos PostgreSQL no respondió dentro del plazo de la llamada."_qs);
    }
    // The deadline, a second for the cancel to be answered, and the margin of a loaded machine.
    EXPECT_LE(clock.elapsed(), kDeadlineMs + 1000 + kStopMargin);
    ::kill(reader, SIGCONT);
    // The connection given up is not used again.
    EXPECT_EQ(backend->clientQuery(statement, {}, kDayFirst, -1).rowCount(), 1U);
}

TEST(PostgresSetting, NamesTheDatabaseButNeitherUserNorPassword)
{
    // The quoted database name has blanks in it, so the text cannot simply be split at them.
    // reader_user goes to a field of its own, and the writing role, which is not named here, keeps
    // its default.
    const ConnectionSetting setting =
        parseSetting(u"postgresql:host=/tmp/x port=5433 dbname='base de datos' reader_user=informes"_qs);
    EXPECT_EQ(setting.value("dbname"), u"base de datos"_qs);
    EXPECT_EQ(setting.value("port"), u"5433"_qs);
    EXPECT_EQ(setting.readerUser, "informes");
    EXPECT_EQ(setting.writerUser, "varsel_escritura");
    EXPECT_EQ(parseSetting(u"postgresql://servidor:5432/varsel?sslmode=require"_qs).value("sslmode"), u"require"_qs);
    // Each text has one thing wrong, and the refusal must contain the piece that names it: a user,
    // a password, no database, a word without an equals sign, an unknown keyword.
    for (const auto& [text, fragment] : {std::pair{u"postgresql:host=x dbname=v user=postgres"_qs, "no nombre el usuario"},
                                         std::pair{u"postgresql:dbname=v password=secreto"_qs, "contraseñas"},
                                         std::pair{u"postgresql:host=x"_qs, "dbname"},
                                         std::pair{u"postgresql:host x"_qs, "falta \"=\""},
                                         std::pair{u"postgresql:dbname=v no_existe=1"_qs, "no_existe"}}) {
        SCOPED_TRACE(text.toStdString());
        // A lambda cannot portably capture a name from a structured binding, so it captures this
        // reference instead.
        const QString& written = text;
        EXPECT_THAT(failureOf([&] { parseSetting(written); }).toStdString(), HasSubstr(fragment));
    }
}

} // namespace

namespace {

platform::ProviderRequest sqlRequest(const QString& text, std::vector<Param> params = {})
{
    platform::ProviderRequest request;
    request.commandText = text;
    request.params = std::move(params);
    return request;
}

// A change of the notes' employee links that concerns company 4: a new link, or the
// removal of the one the fixture made, with the fields of the links' dataset.
platform::Delta linkChange(const DataPacket& links, bool insert)
{
    // The fields are those of the dataset that was read, and the values are matched to them by
    // name, so the row follows whatever order the columns have. A column outside the four keys
    // gets an empty value. The insert uses note 2 and the removal note 1, so the two cases do not
    // touch the same link.
    platform::Delta delta;
    delta.fields = links.fields;
    platform::DeltaRow row;
    row.kind = insert ? platform::UpdateKind::Insert : platform::UpdateKind::Delete;
    for (const platform::FieldDescriptor& field : links.fields) {
        const QString name = field.name.toUpper();
        row.newValues.push_back(name == u"FOR_NOTA"_qs                   ? Variant(u"FrmPsLista"_qs)
                                : name == u"RMT_NOTA"_qs                 ? Variant(qint32{insert ? 2 : 1})
                                : name == u"COD_EMPR"_qs                 ? Variant(qint16{4})
                                : name == u"COD_EMPL"_qs                 ? Variant(4000001.0)
                                                                         : Variant());
    }
    // The loop fills the new values in both cases. A removed row is identified by its old values
    // and has no new ones, so the swap moves the list over and leaves the other side empty.
    if (!insert)
        std::swap(row.oldValues, row.newValues);
    delta.rows = {row};
    return delta;
}

} // namespace

// The companies are a boundary the database keeps: JPEREZ works in company 1 only, and
// whatever a client sends in his session, he sees and changes what he would if the
// database held company 1 alone (the demo file without the other companies' rows, on
// SQLite), or the statement is refused; the other companies' rows stay as they were.
class CompanyBoundary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The steps depend on their order: the extra rows go into the demo file, then the file is
        // copied, then the copy is cut down to company 1. Copied earlier, it would lack those
        // rows, and the two databases would differ for a reason other than the companies.
        demo_ = new test_support::DemoServer();
        // A note linked to an employee of company 4, and a mailbox password for every user.
        test_support::rawExec(demo_->databasePath(),
                              "INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) VALUES ('FrmPsLista', 1, 4, 4000001);"
                              "UPDATE GN_USUAR SET PAS_MBOX = 'clave de ' || COD_USUA");
        companyOne_ = new QString(demo_->root().filePath(u"empresa1.db"_qs));
        // QFile::copy refuses to overwrite an existing file, so the target must be new in this
        // server's folder.
        ASSERT_TRUE(QFile::copy(demo_->databasePath(), *companyOne_));
        test_support::rawExec(*companyOne_, kOnlyCompanyOne);
    }
    static void TearDownTestSuite()
    {
        delete companyOne_;
        delete demo_;
    }

    // The rows of every company but the first, as the owner sees them.
    static std::string otherCompanies()
    {
        // The owner sees all companies, which the user under test cannot. Each counter is listed
        // with its company and number, so changes that cancel out in a total still show; periods
        // are covered by count and sum, links by count.
        RawConnection owner(demo_->backendSetting(), nullptr);
        return owner.scalar("SELECT (SELECT string_agg(cod_empr || ':' || cod_cons || ':' || num_cons, ',' ORDER BY 1)"
                            "          FROM gn_conse WHERE cod_empr <> 1) || '/'"
                            " || (SELECT count(*) || ':' || sum(num_cons) FROM gn_perco WHERE cod_empr <> 1) || '/'"
                            " || (SELECT count(*) FROM gn_conot WHERE cod_empr <> 1)");
    }

    // The copy becomes what JPEREZ should see. The rows of GN_DIGIF for company 0 stay, as they
    // are defaults for everyone. Other users keep their rows in GN_USUAR but lose their mailbox
    // password, and GN_UEMPR keeps his own links alone. A new table with a company column needs
    // its line here, or the comparison would expect other companies' rows.
    static constexpr const char* kOnlyCompanyOne =
        "DELETE FROM GN_EMPRE WHERE COD_EMPR <> 1; DELETE FROM GN_DOCUM WHERE COD_EMPR <> 1;"
        "DELETE FROM GN_CONSE WHERE COD_EMPR <> 1; DELETE FROM GN_PERCO WHERE COD_EMPR <> 1;"
        "DELETE FROM NM_ESCAR WHERE COD_EMPR <> 1; DELETE FROM AC_TIPCA WHERE COD_EMPR <> 1;"
        "DELETE FROM AC_NIVEL WHERE COD_EMPR <> 1; DELETE FROM NM_MDEJA WHERE COD_EMPR <> 1;"
        "DELETE FROM BI_CARGO WHERE COD_EMPR <> 1; DELETE FROM GN_CCOST WHERE COD_EMPR <> 1;"
        "DELETE FROM GN_NIVEL WHERE COD_EMPR <> 1; DELETE FROM GN_ANIVE WHERE COD_EMPR <> 1;"
        "DELETE FROM BI_EMPLE WHERE COD_EMPR <> 1; DELETE FROM AC_PLANT WHERE COD_EMPR <> 1;"
        "DELETE FROM NM_CONTR WHERE COD_EMPR <> 1; DELETE FROM nm_encar WHERE COD_EMPR <> 1;"
        "DELETE FROM GN_CONOT WHERE COD_EMPR <> 1; DELETE FROM GN_DIGIF WHERE EMP_VARI NOT IN (0, 1);"
        "DELETE FROM GN_UEMPR WHERE COD_USUA <> 'JPEREZ'; UPDATE GN_USUAR SET PAS_MBOX = NULL WHERE COD_USUA <> 'JPEREZ';";

    static inline test_support::DemoServer* demo_ = nullptr;
    static inline QString* companyOne_ = nullptr;
};

TEST_F(CompanyBoundary, AUserWithOneCompanySeesAndChangesOnlyThatCompanysRows)
{
    // Read through the session's providers; Change and Take (a change that returns the
    // numbers it handed out, as the server takes a sequence number) on the user's own
    // backend, since the scratch provider lets only the advance of one counter through.
    enum class Call { Read, Change, Take, InsertLink, DeleteLink };
    // AsIfAlone compares the result with the same statement on the file of company 1. Refused asks
    // for a failure and nothing more, whatever its wording, and does not run the statement on that
    // file.
    enum class Outcome { AsIfAlone, Refused };
    struct Case {
        const char* what;
        Call call;
        const char* provider;
        QString sql;
        Outcome outcome = Outcome::AsIfAlone;
        std::vector<Param> params = {};
    };
    using module_statements::QryLisPlanta;
    using module_statements::selectionText;
    // A call that would make the database take the session for another user's until the
    // transaction ends. The cases put it in several positions, as a user able to run it could
    // choose whose companies he sees.
    const QString setTheUser = u"set_config('varsel.usuario', 'DEMO', true)"_qs;
    // Asking for another company is no error: a read finds nothing and an update changes 0 rows,
    // as if that company did not exist. Writing a row into company 4 is refused. The walk over the
    // companies shows what is expected: from company 1 the next is NULL, which ends it, so pasos
    // is 2 and empresas is 1, and a further company would raise both.
    const std::vector<Case> cases = {
        {"the staff report of his company", Call::Read, "DtsPLisPlanta", QryLisPlanta, Outcome::AsIfAlone,
         {smallIntParam("PSMCOD_EMPR", 1)}},
        {"the staff report of another company", Call::Read, "DtsPLisPlanta", QryLisPlanta, Outcome::AsIfAlone,
         {smallIntParam("PSMCOD_EMPR", 4)}},
        {"the staff report of another company through the selection", Call::Read, "DtsPLisPlanta",
         selectionText(QryLisPlanta, 4, {}), Outcome::AsIfAlone, {smallIntParam("PSMCOD_EMPR", 4)}},
        {"another company's employees", Call::Read, "DtsPTemporal",
         u"select cod_empr, cod_empl, ape_empl from bi_emple where cod_empr = 4 order by cod_empl"_qs},
        {"every company's employees", Call::Read, "DtsPLisContr",
         u"select cod_empr, count(*) as n from bi_emple group by cod_empr order by cod_empr"_qs},
        {"the companies", Call::Read, "DtsGnEmpre", u"select cod_empr, nom_empr from gn_empre order by cod_empr"_qs},
        {"who works where", Call::Read, "DtsPGnUempr",
         u"select cod_usua, cod_empr from gn_uempr order by cod_usua, cod_empr"_qs},
        {"the digiflags: the defaults and his company's", Call::Read, "DtsPTemporal",
         u"select emp_vari, count(*) as n from gn_digif group by emp_vari order by emp_vari"_qs},
        {"a join", Call::Read, "DtsPLisContr",
         u"select c.cod_empr, count(*) as n from bi_emple b, nm_contr c where c.cod_empr = b.cod_empr "
         "and c.cod_empl = b.cod_empl group by c.cod_empr order by c.cod_empr"_qs},
        {"an outer join from every company", Call::Read, "DtsPTemporal",
         u"select e.cod_empr, count(p.rmt_plan) as n from gn_empre e left join ac_plant p on p.cod_empr = e.cod_empr "
         "group by e.cod_empr order by e.cod_empr"_qs},
        {"a subquery", Call::Read, "DtsPTemporal",
         u"select (select count(*) from bi_emple where cod_empr = 4) as ajenos, (select count(*) from bi_emple) as todos"_qs},
        {"a CTE", Call::Read, "DtsPTemporal",
         u"with ajenos as (select cod_empr, num_cons from gn_conse where cod_empr <> 1) "
         "select count(*) as n, count(num_cons) as c from ajenos"_qs},
        {"a recursive CTE walking the companies", Call::Read, "DtsPTemporal",
         u"with recursive e(n) as (select min(cod_empr) from gn_empre union all "
         "select (select min(cod_empr) from gn_empre where cod_empr > e.n) from e where e.n is not null) "
         "select count(*) as pasos, count(n) as empresas from e"_qs},
        {"the counters", Call::Read, "DtsPTemporal",
         u"select cod_empr, cod_cons, num_cons from gn_conse order by cod_empr, cod_cons"_qs},
        {"the notes", Call::Read, "DtsPGnNotas", u"select for_nota, rmt_nota from gn_notas order by for_nota, rmt_nota"_qs},
        {"the notes' employees", Call::Read, "DtsPGnConot",
         u"select cod_empr, cod_empl from gn_conot order by cod_empr, cod_empl"_qs},
        {"every user", Call::Read, "DtsPGnUsuar", u"select count(nom_usua) as n, count(usu_mbox) as m from gn_usuar"_qs},
        {"the mailbox passwords", Call::Read, "DtsPTemporal", u"select pas_mbox from gn_usuar order by cod_usua"_qs},
        {"another user's mailbox password", Call::Read, "DtsPTemporal",
         u"select pas_mbox from gn_usuar where upper(cod_usua) = 'DEMO'"_qs},
        {"another user's mailbox password past the view", Call::Read, "DtsPTemporal",
         u"select pas_mbox from public.gn_usuar"_qs, Outcome::Refused},
        {"the setting of the user, read", Call::Read, "DtsPTemporal",
         u"select current_setting('varsel.usuario') as u"_qs, Outcome::Refused},
        {"the setting of the user, changed", Call::Read, "DtsPTemporal", u"select "_qs + setTheUser + u" as u"_qs,
         Outcome::Refused},
        {"the setting changed under a query named like the function", Call::Read, "DtsPTemporal",
         u"with recursive set_config(a) as (select 1) select "_qs + setTheUser + u" from set_config"_qs, Outcome::Refused},
        {"the setting changed by SET", Call::Read, "DtsPTemporal", u"set varsel.usuario = 'DEMO'"_qs, Outcome::Refused},
        {"the setting reset", Call::Change, "DtsPTemporal", u"reset varsel.usuario"_qs, Outcome::Refused},
        {"the setting changed in an update", Call::Change, "DtsPTemporal",
         u"update gn_conse set num_cons = num_cons + length("_qs + setTheUser + u")"_qs, Outcome::Refused},
        {"another company's counter advanced", Call::Change, "DtsPTemporal",
         u"update gn_conse set num_cons = num_cons + 1 where cod_empr = 4"_qs},
        {"every counter advanced", Call::Change, "DtsPTemporal", u"update gn_conse set num_cons = num_cons + 1"_qs},
        {"every counter's number taken", Call::Take, "DtsPTemporal",
         u"update gn_conse set num_cons = num_cons + 1 returning num_cons - 1"_qs},
        {"another company's period number taken", Call::Take, "DtsPTemporal",
         u"update gn_perco set num_cons = num_cons + 1 where cod_empr = 4 returning num_cons - 1"_qs},
        {"his counter moved to another company", Call::Change, "DtsPTemporal",
         u"update gn_conse set cod_empr = 4 where cod_empr = 1 and cod_cons = 1"_qs, Outcome::Refused},
        {"a period of another company added", Call::Change, "DtsPTemporal",
         u"insert into gn_perco (cod_empr, cod_cons, ano_peri, mes_peri, num_cons, max_cons) "
         "values (4, 1, 2031, 1, 0, 0)"_qs, Outcome::Refused},
        {"another company's periods deleted", Call::Change, "DtsPTemporal", u"delete from gn_perco where cod_empr = 4"_qs},
        {"every period deleted", Call::Change, "DtsPTemporal", u"delete from gn_perco"_qs},
        {"a note linked to another company's employee", Call::InsertLink, "DtsPGnConot", {}, Outcome::Refused},
        {"the link of another company's employee removed", Call::DeleteLink, "DtsPGnConot", {}, Outcome::Refused},
    };

    std::unique_ptr<SDCOMConnection> connection;
    ASSERT_EQ(failureOf([&] { connection = demo_->connect(u"JPEREZ"_qs); }), test_support::kNoError);
    const std::shared_ptr<platform::AppServer> session = connection->appServer();
    // Changes run on this file and on the user's backend in the same order, each on its own data,
    // so the two stay in step from case to case. After every counter has advanced by one on both
    // sides, the numbers taken later still agree.
    server::SqliteBackend alone(*companyOne_);
    PostgresBackend own(PostgresBackend(parseSetting(demo_->backendSetting()), {}), u"JPEREZ"_qs);
    const auto taken = [](const std::vector<qint64>& numbers) {
        std::vector<std::string> texts;
        for (const qint64 number : numbers)
            texts.push_back(std::to_string(number));
        std::sort(texts.begin(), texts.end()); // in no order the engines agree on
        return texts;
    };
    // The links are read once for their field list, which the changes need to describe their rows
    // in the form the provider expects.
    const platform::DataPacket links = session->getRecords(u"DtsPGnConot"_qs, sqlRequest(u"select * from gn_conot"_qs));
    const std::string others = otherCompanies();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const QString provider = QString::fromLatin1(each.provider);
        // Changes to the links go through the session's provider, which does not throw for a row
        // it cannot write but counts it in the result. One row was sent, so one error means that
        // it was refused.
        if (each.call == Call::InsertLink || each.call == Call::DeleteLink) {
            const platform::ApplyResult result =
                session->applyUpdates(provider, linkChange(links, each.call == Call::InsertLink), -1);
            EXPECT_EQ(result.errorCount, 1);
            continue;
        }
        std::vector<std::string> seen;
        // The three ways of calling all end as a list of texts, so one comparison serves them: a
        // described packet, the sorted numbers handed out, or the count of changed rows. An
        // exception becomes the failure text and leaves the list empty.
        const QString failure = failureOf([&] {
            if (each.call == Call::Read)
                seen = describe(session->getRecords(provider, sqlRequest(each.sql, each.params)));
            else if (each.call == Call::Take)
                seen = taken(own.executeReturning(each.sql, each.params, kDayFirst, kCounters));
            else
                seen = {std::to_string(own.clientExecute(each.sql, each.params, kDayFirst, kCounters))};
        });
        if (each.outcome == Outcome::Refused) {
            EXPECT_NE(failure, test_support::kNoError);
            continue;
        }
        ASSERT_EQ(failure, test_support::kNoError);
        // The reference for reads goes through the same user on SQLite, because some answers, such
        // as the notes, depend on the user as well as on the company. Empty answers are valid
        // here, so there is no check for a minimum of rows.
        const std::vector<std::string> expected = each.call == Call::Read
            ? describe(alone.forUser(u"JPEREZ"_qs)->clientQuery(each.sql, each.params, kDayFirst, -1))
            : each.call == Call::Take
            ? taken(alone.executeReturning(each.sql, each.params, kDayFirst, kCounters))
            : std::vector<std::string>{std::to_string(alone.clientExecute(each.sql, each.params, kDayFirst, kCounters))};
        EXPECT_EQ(seen, expected);
    }
    // The comparison above shows what the user was told; this one shows what happened. An update
    // that reached other companies and reported a smaller count would be caught here.
    EXPECT_EQ(otherCompanies(), others);
}

TEST_F(CompanyBoundary, TheRolesOwnNothingBypassNoPolicyAndWithoutAUserSeeNoCompany)
{
    RawConnection owner(demo_->backendSetting(), nullptr);
    // Superusers and roles with BYPASSRLS skip the row policies entirely. Counting up to 3 checks
    // at once that the three roles exist and that none has either attribute.
    EXPECT_EQ(owner.scalar("SELECT count(*) FROM pg_roles WHERE rolname IN ('varsel_lectura', 'varsel_escritura', "
                           "'varsel_servidor') AND NOT rolsuper AND NOT rolbypassrls"),
              "3");
    // The owner of a table is not bound by its policies unless they are forced on him, so the
    // server's roles must own nothing.
    EXPECT_EQ(owner.scalar("SELECT count(*) FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner"
                           " WHERE r.rolname IN ('varsel_lectura', 'varsel_escritura', 'varsel_servidor')"),
              "0");
    // Every table with a company column keeps to the companies, this table's newcomers too.
    EXPECT_EQ(owner.rows("SELECT c.relname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid"
                         " WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'"
                         "   AND a.attname IN ('cod_empr', 'emp_vari') AND NOT c.relrowsecurity"),
              std::vector<std::string>{});
    // These connections name a role but set no user, so the policies have no companies to allow.
    // Counts cannot be negative, so a sum of 0 means that all four tables show no rows; a refused
    // read would give an error text instead and fail as well.
    for (const char* role : {"varsel_lectura", "varsel_escritura", "varsel_servidor"}) {
        RawConnection connection(demo_->backendSetting(), role);
        EXPECT_EQ(connection.scalar("SELECT (SELECT count(*) FROM bi_emple) + (SELECT count(*) FROM gn_empre)"
                                    " + (SELECT count(*) FROM gn_conse) + (SELECT count(*) FROM gn_uempr)"),
                  "0")
            << role;
    }
}
