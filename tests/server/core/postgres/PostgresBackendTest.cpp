// The PostgreSQL backend on a real PostgreSQL server (the one scripts/test starts): the
// suite's dialect has the same effect there as on SQLite, the guards refuse what a client
// may not do before anything reaches the database, and the roles' privileges refuse it
// again underneath.

#include "embedded/SqliteBackend.h"
#include "postgres/PostgresBackend.h"
#include "session/CallScope.h"

#include "server/core/sqlite/SqliteFixture.h"
#include "support/Failures.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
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
using ::testing::HasSubstr;

namespace {

const QString kDayFirst = QStringLiteral("dd/mm/yyyy");
const QString kMonthFirst = QStringLiteral("mm/dd/yyyy");
const QStringList kCounters = {QStringLiteral("gn_conse"), QStringLiteral("GN_PERCO")};

Param dateParam(const char* name, int year, int month, int day)
{
    return {QString::fromLatin1(name), ParamType::Date, ParamDirection::Input,
            Variant::fromDate(platform::encodeDate(year, month, day))};
}

Param textParam(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), ParamType::String, ParamDirection::Input, Variant(value)};
}

Param smallIntParam(const char* name, int value)
{
    return {QString::fromLatin1(name), ParamType::SmallInt, ParamDirection::Input, Variant(static_cast<qint16>(value))};
}

// Rows that the cases below look for, written into the demo file before the server copies it.
const char* const kFixtureRows =
    "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, FEC_NOTA) VALUES ('Prueba', 1, '2024-03-12 00:00:00'),"
    " ('Prueba', 2, '2024-03-12 10:30:00'), ('Prueba', 3, '2024-03-13 00:00:00');"
    "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (1, 99999901, 'Íñigo', 'Peña Álvarez');";

// A packet as text: each field with its type, size, required and key flags, then each row.
std::vector<std::string> describe(const DataPacket& packet)
{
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
    RawConnection(const QString& setting, const char* user)
    {
        const QByteArray conninfo = setting.mid(QStringLiteral("postgresql:").size()).toUtf8()
            + (user != nullptr ? QByteArray(" user=") + user : QByteArray());
        connection_.reset(PQconnectdb(conninfo.constData()));
        if (PQstatus(connection_.get()) != CONNECTION_OK)
            ADD_FAILURE() << PQerrorMessage(connection_.get());
    }

    // The SQLSTATE of the statement's failure, or "" when it ran.
    std::string failureCode(const char* sql)
    {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection_.get(), sql), &PQclear);
        const char* code = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        return code != nullptr ? code : "";
    }

    // Each row's values joined by blanks.
    std::vector<std::string> rows(const char* sql)
    {
        const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection_.get(), sql), &PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            return {PQerrorMessage(connection_.get())};
        std::vector<std::string> lines;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            std::string line;
            for (int column = 0; column < PQnfields(result.get()); ++column)
                line += (column > 0 ? " " : "") + std::string(PQgetvalue(result.get(), row, column));
            lines.push_back(line);
        }
        return lines;
    }

    std::string scalar(const char* sql) { return rows(sql).front(); }

private:
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection_{nullptr, &PQfinish};
};

class PostgresBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demo_ = new test_support::DemoServer();
        test_support::rawExec(demo_->databasePath(), kFixtureRows);
        setting_ = new QString(demo_->backendSetting());
    }
    static void TearDownTestSuite()
    {
        delete setting_;
        delete demo_;
    }

    static PostgresBackend open(const QueryLimits& limits = {}) { return PostgresBackend(parseSetting(*setting_), limits); }

    // What a refused statement could have changed: the rows and the tables of the database.
    static std::string contents()
    {
        RawConnection owner(*setting_, nullptr);
        return owner.scalar("SELECT (SELECT count(*) FROM gn_empre) || '/' || (SELECT sum(num_cons) FROM gn_conse) || '/'"
                            " || (SELECT count(*) FROM bi_emple) || '/' || (SELECT count(*) FROM pg_class"
                            " WHERE relnamespace = 'public'::regnamespace)");
    }

    static inline test_support::DemoServer* demo_ = nullptr;
    static inline QString* setting_ = nullptr;
};

struct SameEffectCase {
    const char* name;
    QString sql;
    std::vector<Param> params;
    QString dateFormat;
};

TEST_F(PostgresBackendTest, TheDialectHasTheSameEffectAsOnSqlite)
{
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
        {"table columns are required and keys as declared",
         u"select * from gn_perco order by cod_empr, cod_cons, ano_peri, mes_peri"_qs, {}, kDayFirst},
    };
    PostgresBackend postgres = open();
    server::SqliteBackend sqlite(demo_->databasePath());
    for (const SameEffectCase& each : cases) {
        SCOPED_TRACE(each.name);
        const QString onPostgres = failureOf([&] {
            const std::vector<std::string> expected = describe(sqlite.clientQuery(each.sql, each.params, each.dateFormat, -1));
            EXPECT_EQ(describe(postgres.clientQuery(each.sql, each.params, each.dateFormat, -1)), expected);
            EXPECT_GT(expected.size(), 1U) << "the case finds no rows";
        });
        EXPECT_EQ(onPostgres, test_support::kNoError);
    }
}

TEST_F(PostgresBackendTest, TheSchemaHasTheTablesColumnsTypesAndKeysOfTheSqliteSchema)
{
    // SQLite's declared types and what schema.sql for PostgreSQL makes of them.
    const auto postgresType = [](QString declared) {
        declared = declared.toUpper();
        if (declared.contains(u"CHAR("))
            return QStringLiteral("character varying") + declared.mid(declared.indexOf(u'('));
        static const QHash<QString, QString> types = {
            {u"SMALLINT"_qs, u"smallint"_qs}, {u"INTEGER"_qs, u"integer"_qs}, {u"FLOAT"_qs, u"double precision"_qs},
            {u"DATE"_qs, u"date"_qs}, {u"DATETIME"_qs, u"timestamp(0) without time zone"_qs}, {u"TEXT"_qs, u"text"_qs},
            {u"BLOB"_qs, u"bytea"_qs}};
        return types.value(declared, u"? "_qs + declared);
    };
    std::vector<std::string> expected;
    for (const auto& row : test_support::DatabaseFile::query(
             demo_->databasePath(), u"SELECT m.name, p.name, p.type, p.\"notnull\", p.pk FROM sqlite_schema m, "
                                    "pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'"_qs))
        expected.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                               .arg(row[0].toString().toLower(), row[1].toString().toLower(), postgresType(row[2].toString()),
                                    row[3].toInt() != 0 ? u"t"_qs : u"f"_qs, row[4].toString())
                               .toStdString());
    RawConnection owner(*setting_, nullptr);
    std::vector<std::string> actual = owner.rows(
        "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull,"
        "       coalesce((SELECT k.position FROM pg_index i, unnest(i.indkey) WITH ORDINALITY AS k(attnum, position)"
        "                  WHERE i.indrelid = c.oid AND i.indisprimary AND k.attnum = a.attnum), 0)"
        "  FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid"
        " WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped");
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_THAT(actual, ::testing::ContainerEq(expected));
}

TEST_F(PostgresBackendTest, ADateTextParameterIsReadInTheSessionsDateOrder)
{
    PostgresBackend backend = open();
    const QString sql = u"select rmt_nota from gn_notas where for_nota = 'Prueba' and fec_nota >= :DESDE"_qs;
    for (const auto& [format, text] : {std::pair{kDayFirst, u"13/03/2024"_qs}, std::pair{kMonthFirst, u"03/13/2024"_qs}}) {
        const DataPacket rows = backend.clientQuery(sql, {textParam("DESDE", text)}, format, -1);
        ASSERT_EQ(rows.rowCount(), 1U) << format.toStdString();
        EXPECT_EQ(rows.cell(0, 0).toInt(), 3) << format.toStdString();
    }
}

TEST_F(PostgresBackendTest, EachValueComesBackAsItWasBound)
{
    const double writtenAt = platform::encodeDate(2024, 3, 12) + platform::encodeTime(10, 30, 15, 0);
    const QString text = u"Año 'nuevo' \\ ñandú"_qs;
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
    const QStringList links = {QStringLiteral("GN_CONOT")};
    ASSERT_EQ(backend.serverExecute(u"insert into gn_conot (for_nota, rmt_nota, cod_empr, cod_empl, act_hora, act_usua, "
                                    "act_esta) values (:FORMULARIO, :NUMERO, :EMPRESA, :EMPLEADO, :HORA, :VACIO, 'A')"_qs,
                                    values, kDayFirst, links),
              1);
    const DataPacket row = backend.serverQuery(
        u"select for_nota, rmt_nota, cod_empr, cod_empl, act_hora, act_usua from gn_conot where for_nota = :FORMULARIO"_qs,
        values, kDayFirst);
    ASSERT_EQ(row.rowCount(), 1U);
    for (std::size_t column = 0; column < 5; ++column)
        EXPECT_EQ(row.cell(0, column), values[column].value) << row.fields[column].name.toStdString();
    EXPECT_TRUE(row.cell(0, 5).isNull());
    EXPECT_EQ(backend.serverQuery(u"select :TEXTO as texto from gn_empre where cod_empr = :EMPRESA"_qs, values, kDayFirst)
                  .cell(0, 0),
              Variant(text));
    EXPECT_THAT(failureOf([&] {
                    backend.serverExecute(u"insert into gn_conot (for_nota, rmt_nota, cod_empr, cod_empl) values "
                                          "(:FORMULARIO, :NUMERO, :EMPRESA, :EMPLEADO)"_qs,
                                          values, kDayFirst, links);
                }).toStdString(),
                HasSubstr("Error de la base de datos"))
        << "a second row with the same key";
    EXPECT_EQ(backend.primaryKey(u"gn_conot"_qs), QStringList({u"FOR_NOTA"_qs, u"RMT_NOTA"_qs, u"COD_EMPR"_qs, u"COD_EMPL"_qs}));
}

TEST_F(PostgresBackendTest, AReadingStatementRefusesEveryChangeBeforeItReachesTheDatabase)
{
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
    };
    PostgresBackend backend = open();
    const std::string before = contents();
    for (const auto& [sql, fragment] : cases) {
        const QString message = failureOf([&] { backend.clientQuery(sql, {}, kDayFirst, -1); });
        EXPECT_THAT(message.toStdString(), HasSubstr(fragment)) << sql.toStdString();
    }
    EXPECT_EQ(contents(), before);
}

TEST_F(PostgresBackendTest, AChangingStatementWritesOnlyTheTablesOfTheCall)
{
    PostgresBackend backend = open();
    const QString advance = u"update gn_conse set num_cons = num_cons + 1 where cod_empr = :EMPRESA and cod_cons = 1"_qs;
    EXPECT_EQ(backend.clientExecute(advance, {smallIntParam("EMPRESA", 1)}, kDayFirst, kCounters), 1);
    const std::vector<std::pair<QString, const char*>> refused = {
        {u"delete from bi_emple"_qs, "no se permite modificar la tabla bi_emple"},
        {u"update gn_conse set num_cons = (select count(*) from sv_usuar)"_qs, "sv_usuar"},
        {u"with x as (select 1) delete from gn_conse"_qs, "no se permite WITH"},
        {u"select * from gn_conse"_qs, "no modifica datos"},
        {u"update gn_conse set num_cons = 0; delete from gn_perco"_qs, "una sentencia"},
        {u"update gn_conse set num_cons = 'no es un número'"_qs, "Error de la base de datos"},
    };
    const std::string before = contents();
    for (const auto& [sql, fragment] : refused) {
        const QString message = failureOf([&] { backend.clientExecute(sql, {}, kDayFirst, kCounters); });
        EXPECT_THAT(message.toStdString(), HasSubstr(fragment)) << sql.toStdString();
    }
    EXPECT_EQ(contents(), before);
}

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
    for (const Case& each : cases) {
        RawConnection role(*setting_, each.user);
        EXPECT_EQ(role.failureCode(each.sql), each.failure) << each.user << ": " << each.sql;
    }
}

TEST_F(PostgresBackendTest, RowsAndTimeAreLimited)
{
    QueryLimits limits;
    limits.maxRows = 5;
    limits.maxMilliseconds = 100;
    PostgresBackend backend = open(limits);
    const QString employees = u"select cod_empl from bi_emple order by cod_empl"_qs;
    EXPECT_EQ(failureOf([&] { backend.clientQuery(employees, {}, kDayFirst, -1); }),
              u"La consulta devuelve más de 5 filas, el máximo permitido; restrinja la selección."_qs);
    EXPECT_EQ(backend.clientQuery(employees, {}, kDayFirst, 3).rowCount(), 3U) << "the client asked for three";
    EXPECT_EQ(failureOf([&] {
                  backend.clientQuery(u"select count(*) from bi_emple a, bi_emple b, bi_emple c, bi_emple d"_qs, {},
                                      kDayFirst, -1);
              }),
              u"La sentencia superó el tiempo máximo de ejecución permitido (100 ms)."_qs);
    EXPECT_EQ(backend.clientQuery(u"select count(*) as n from gn_empre"_qs, {}, kDayFirst, -1).rowCount(), 1U)
        << "the connection works after a refusal";
}

// Short limits, so that what a hostile statement would do shows at once.
QueryLimits hostileLimits()
{
    QueryLimits limits;
    limits.maxMilliseconds = 300;
    limits.maxWriteMilliseconds = 300;
    limits.maxValueBytes = 64 * 1024;
    limits.maxAnswerBytes = 256 * 1024;
    return limits;
}

struct HostileCase {
    const char* name;
    QString sql;
    std::vector<Param> params;
    const char* refusal;
};

// Time a refusal may take on a loaded machine beyond the limit it enforces.
constexpr qint64 kStopMargin = 1000;

TEST_F(PostgresBackendTest, HostileStatementsAreRefusedOrStoppedWithinTheirLimitsOnBothEngines)
{
    const QString longText(40000, u'a'); // 80 000 bytes held
    const QString nested = u"select count(*) as n from bi_emple where "_qs + QString(10000, u'(') + u"1 = 1"_qs
        + QString(10000, u')');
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
    };
    const QueryLimits limits = hostileLimits();
    PostgresBackend postgres = open(limits);
    server::SqliteBackend sqlite(demo_->databasePath(), limits);
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        for (const HostileCase& each : cases) {
            SCOPED_TRACE(backend->engineCode().toStdString() + ": " + each.name);
            QElapsedTimer clock;
            clock.start();
            EXPECT_THAT(failureOf([&] { backend->clientQuery(each.sql, each.params, kDayFirst, -1); }).toStdString(),
                        HasSubstr(each.refusal));
            EXPECT_LE(clock.elapsed(), limits.maxMilliseconds + kStopMargin);
        }
        EXPECT_EQ(backend->clientQuery(u"select count(*) as n from gn_empre"_qs, {}, kDayFirst, -1).rowCount(), 1U)
            << "the backend works after the refusals";
    }
}

TEST_F(PostgresBackendTest, AStatementOfACancelledCallStopsAtOnceOnBothEngines)
{
    const std::vector<std::pair<const char*, QString>> cases = {
        {"a long join", u"select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e"_qs},
        {"a long match", u"select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e "
                         "where a.nom_empl || b.nom_empl like '%' || c.nom_empl || 'x'"_qs},
    };
    PostgresBackend postgres = open(); // the usual limits: it is the cancel that stops it
    server::SqliteBackend sqlite(demo_->databasePath());
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        for (const auto& [name, sql] : cases) {
            SCOPED_TRACE(backend->engineCode().toStdString() + ": " + name);
            // The backend asks only while the statement runs: cancelled from the first question.
            bool asked = false;
            const server::CallScope call([&] { return asked = true; });
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(failureOf([&] { backend->clientQuery(sql, {}, kDayFirst, -1); }),
                      u"La sentencia se detuvo: el cliente abandonó la llamada o el servidor se está deteniendo."_qs);
            EXPECT_TRUE(asked);
            EXPECT_LE(clock.elapsed(), kStopMargin);
        }
    }
}

TEST_F(PostgresBackendTest, AWriteWaitingForAnotherOneIsToldSoWithinItsLimitOnBothEngines)
{
    const QueryLimits limits = hostileLimits();
    const QString counter = u"update gn_conse set num_cons = num_cons where cod_empr = 1"_qs;
    const std::string busy = "La base de datos está ocupada con la escritura de otro usuario desde hace más de 300 ms";

    PostgresBackend postgres = open(limits);
    RawConnection holder(*setting_, nullptr);
    ASSERT_EQ(holder.failureCode("BEGIN; UPDATE gn_conse SET num_cons = num_cons WHERE cod_empr = 1"), "");

    server::SqliteBackend sqlite(demo_->databasePath(), limits);
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(demo_->databasePath().toUtf8().constData(), &file), SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(file, &sqlite3_close);
    ASSERT_EQ(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite}) {
        SCOPED_TRACE(backend->engineCode().toStdString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_THAT(failureOf([&] { backend->clientExecute(counter, {}, kDayFirst, kCounters); }).toStdString(),
                    HasSubstr(busy));
        EXPECT_LE(clock.elapsed(), limits.maxWriteMilliseconds + kStopMargin);
    }
    holder.failureCode("ROLLBACK");
    sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
    for (server::Backend* backend : std::initializer_list<server::Backend*>{&postgres, &sqlite})
        EXPECT_GT(backend->clientExecute(counter, {}, kDayFirst, kCounters), 0) << "the lock let go, the write goes through";
}

TEST(PostgresSetting, NamesTheDatabaseButNeitherUserNorPassword)
{
    const ConnectionSetting setting =
        parseSetting(u"postgresql:host=/tmp/x port=5433 dbname='base de datos' reader_user=informes"_qs);
    EXPECT_EQ(setting.value("dbname"), u"base de datos"_qs);
    EXPECT_EQ(setting.value("port"), u"5433"_qs);
    EXPECT_EQ(setting.readerUser, "informes");
    EXPECT_EQ(setting.writerUser, "varsel_escritura");
    EXPECT_EQ(parseSetting(u"postgresql://servidor:5432/varsel?sslmode=require"_qs).value("sslmode"), u"require"_qs);
    for (const auto& [text, fragment] : {std::pair{u"postgresql:host=x dbname=v user=postgres"_qs, "no nombre el usuario"},
                                         std::pair{u"postgresql:dbname=v password=secreto"_qs, "contraseñas"},
                                         std::pair{u"postgresql:host=x"_qs, "dbname"},
                                         std::pair{u"postgresql:host x"_qs, "falta \"=\""},
                                         std::pair{u"postgresql:dbname=v no_existe=1"_qs, "no_existe"}}) {
        EXPECT_THAT(failureOf([&] { parseSetting(text); }).toStdString(), HasSubstr(fragment)) << text.toStdString();
    }
}

} // namespace
