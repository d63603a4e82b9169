/*
 * Runs SqliteDatabase against a database file and checks what a reading call refuses, which tables
 * a write may touch, how the limits end a statement, and how columns and parameters convert to and
 * from Variant. Most tests pass a call through refusal(), which turns the exception into text, and
 * look for a Spanish fragment in it. Where nothing may be written, a snapshot of the file from
 * before is compared with one from after. The waiting test adds a second connection and a thread,
 * and the last test calls the LIKE matcher directly, without a database.
 */
#include "sqlite/SqliteDatabase.h"
#include "sqlite/SqliteFunctions.h"

#include "server/core/sqlite/SqliteFixture.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

using platform::FieldType;
using platform::Param;
using platform::Variant;
using server::QueryLimits;
using server::SqliteDatabase;
using ::testing::HasSubstr;

namespace {

// The order of the members matters: db opens the path that fixture provides, so fixture is built
// first, and db is destroyed before it.
class SqliteDatabaseTest : public ::testing::Test {
protected:
    test_support::SuiteFixtureDatabase fixture;
    SqliteDatabase db{fixture.path()};

    // Gives the message of an EDatabaseError, or "(accepted)" when the call goes through. Other
    // exceptions are not caught here and fail the test.
    std::string refusal(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const platform::EDatabaseError& e) {
            return e.message().toStdString();
        }
        return "(accepted)";
    }
};

TEST_F(SqliteDatabaseTest, ReadingConnectionRefusesEverythingButReading)
{
    // Given in upper case while the statements say users, so the match must not depend on case.
    db.setUnreadableTables({QStringLiteral("USERS")});
    const QString attached = fixture.path() + QStringLiteral(".other");
    struct Case {
        QString sql;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {u"INSERT INTO gn_conse VALUES (1, 11, 'A', 0)"_qs, "no puede modificar datos"},
        {u"UPDATE gn_conse SET num_cons = 0"_qs, "no puede modificar datos"},
        {u"DELETE FROM gn_conse"_qs, "no puede modificar datos"},
        {u"CREATE TABLE t (x INTEGER)"_qs, "estructura"},
        {u"DROP TABLE gn_conse"_qs, "estructura"},
        {u"ALTER TABLE gn_conse ADD COLUMN x INTEGER"_qs, "estructura"},
        {"ATTACH DATABASE '" + attached + "' AS other", "adjuntar"},
        {u"PRAGMA writable_schema = 1"_qs, "PRAGMA"},
        {u"PRAGMA table_info(gn_conse)"_qs, "PRAGMA"},
        {u"BEGIN"_qs, "transacciones"},
        {u"SELECT 1; DELETE FROM gn_conse"_qs, "una sentencia"},
        {u"SELECT 1; SELECT 2"_qs, "una sentencia"},
        {u"SELECT name FROM sqlite_master"_qs, "no se permite leer"},
        {u"SELECT * FROM pragma_table_info('gn_conse')"_qs, ""},
        {u"SELECT hash FROM users"_qs, "no se permite leer la tabla users"},
        {u"SELECT count(*) FROM gn_docum d WHERE EXISTS (SELECT 1 FROM users)"_qs, "users"},
        {u"SELECT randomblob(1000000)"_qs, "randomblob"},
        {u"SELECT load_extension('x')"_qs, "load_extension"},
    };
    const QString before = test_support::snapshot(fixture.path());
    for (const auto& [sql, fragment] : cases) {
        // The statement gets a name of its own in the capture because a structured binding cannot
        // be captured directly before C++20.
        const std::string message = refusal([&, &statement = sql] { db.query(statement, {}); });
        // Needed beside the fragment check: an empty fragment would also be found in "(accepted)".
        EXPECT_NE(message, "(accepted)") << sql.toStdString();
        EXPECT_THAT(message, HasSubstr(fragment)) << sql.toStdString();
    }
    EXPECT_EQ(test_support::snapshot(fixture.path()), before);
    EXPECT_FALSE(QFileInfo::exists(attached));
}

TEST_F(SqliteDatabaseTest, WritingConnectionChangesOnlyTheTablesOfTheCall)
{
    // The list names the tables that the call may change. The mixed case is deliberate, since the
    // statements below write both names in lower case.
    const QStringList counters = {QStringLiteral("gn_conse"), QStringLiteral("GN_PERCO")};
    EXPECT_EQ(db.executeSuite(u" update gn_conse  set    num_cons = num_cons + 1  where  cod_empr = 1 and         cod_cons = 10"_qs,
                              {}, {}, counters),
              1);
    // The fixture holds 7 in this counter, so one step gives 8.
    EXPECT_EQ(db.query(u"SELECT num_cons FROM gn_conse"_qs, {}).cell(0, 0).toInt(), 8);

    db.setUnreadableTables({QStringLiteral("users")});
    // Taken after the accepted update, so the 8 belongs to the state that the refused statements
    // must leave alone.
    const QString before = test_support::snapshot(fixture.path());
    // Being allowed to write a table does not allow reading any other: the insert goes into
    // gn_perco, which is on the list, but takes its values from users. A plain select is refused
    // here too, because execute wants a statement that changes data.
    const std::vector<std::pair<QString, const char*>> refused = {
        {u"UPDATE gn_docum SET con_line = 'N'"_qs, "no se permite modificar la tabla gn_docum"},
        {u"DELETE FROM users"_qs, "users"},
        {u"INSERT INTO gn_perco SELECT 1, 1, 1, 1, length(hash), 0 FROM users"_qs, "no se permite leer la tabla users"},
        {u"DROP TABLE gn_conse"_qs, "estructura"},
        {u"SELECT * FROM gn_conse"_qs, "no modifica datos"},
        {u"UPDATE gn_conse SET num_cons = 0; DELETE FROM gn_perco"_qs, "una sentencia"},
        {u"PRAGMA journal_mode = DELETE"_qs, "PRAGMA"},
        // Fails on its last row: the rows before it are not kept either.
        {u"INSERT INTO gn_conse VALUES (1, 20, 'P', 0), (1, 21, 'P', 0), (1, 10, 'P', 0)"_qs, "UNIQUE"},
    };
    for (const auto& [sql, fragment] : refused)
        EXPECT_THAT(refusal([&, &statement = sql] { db.execute(statement, {}, counters); }), HasSubstr(fragment)) << sql.toStdString();
    EXPECT_EQ(test_support::snapshot(fixture.path()), before);
}

TEST_F(SqliteDatabaseTest, LimitsAreErrorsNotSilentCuts)
{
    QueryLimits limits;
    limits.maxRows = 3;
    // The table has four rows. A limit of 3 is an error and a limit of 4 is not, so the limit
    // itself is still allowed.
    EXPECT_THAT(refusal([&] { db.query(u"SELECT COD_EMPL FROM BI_EMPLE"_qs, {}, limits); }), HasSubstr("más de 3 filas"));
    limits.maxRows = 4;
    EXPECT_EQ(db.query(u"SELECT COD_EMPL FROM BI_EMPLE"_qs, {}, limits).rowCount(), 4u);
    // The client asking for fewer rows is not an error.
    limits.maxRows = 1;
    // The last argument is the number of rows the client wants. With 1 the reading ends after the
    // first row, so the limit of 1 is not exceeded although three more rows exist.
    EXPECT_EQ(db.query(u"SELECT COD_EMPL FROM BI_EMPLE"_qs, {}, limits, 1).rowCount(), 1u);

    // Back to the defaults, so that the row limit of 1 plays no part in the checks on time.
    limits = {};
    limits.maxMilliseconds = 200;
    limits.maxWriteMilliseconds = 200;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THAT(refusal([&] {
        // The recursion has no end and count(*) gives no row until it has one, so only the time
        // limit can stop this query.
        db.query(u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"_qs, {}, limits);
    }), HasSubstr("tiempo máximo"));
    // Far above the 200 ms allowed, to leave room for a slow machine while still catching a query
    // that is not stopped.
    EXPECT_LT(timer.elapsed(), 3000);
    // A long write is stopped too, and rolled back.
    const QString before = test_support::snapshot(fixture.path());
    EXPECT_THAT(refusal([&] {
        // Rows go in without end until the limit stops the statement. The equal snapshots then
        // show that none of them stayed.
        db.execute(u"INSERT INTO gn_perco WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                   "SELECT 1, x, 2024, 1, 0, 0 FROM c"_qs, {}, {QStringLiteral("gn_perco")}, limits);
    }), HasSubstr("tiempo máximo"));
    EXPECT_EQ(test_support::snapshot(fixture.path()), before);

    limits = {};
    // The statement has 29 characters, over the limit of 20.
    limits.maxStatementLength = 20;
    EXPECT_THAT(refusal([&] { db.query(u"SELECT COD_EMPL FROM BI_EMPLE"_qs, {}, limits); }), HasSubstr("demasiado larga"));
}

TEST_F(SqliteDatabaseTest, PacketFieldsFollowDeclaredTypesAndValues)
{
    // Mixes table columns, whose field type follows the declaration, with expressions, which have
    // none and take their type from the value.
    const platform::DataPacket p = db.query(
        u"SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.FEC_NACI, C.FEC_INGR, C.NRO_CONT, C.SUE_BASI, E.FOTO, E.OBS, "
        "C.IND_ACTI, 1 + 1 AS N, 'abcd' AS T, 2.5 AS R, 5000000000 AS BIG, NULL AS NADA "
        "FROM BI_EMPLE E, NM_CONTR C WHERE C.COD_EMPL = E.COD_EMPL ORDER BY E.COD_EMPL"_qs, {});
    ASSERT_EQ(p.rowCount(), 4u);
    // The integer 2 fits Integer, while 5000000000 is above 2147483647 and becomes LargeInt. The
    // text 'abcd' gets its own length, 4, as size. NULL offers no type at all and becomes a String
    // of 255.
    const std::vector<std::tuple<const char*, FieldType, int>> expected = {
        {"COD_EMPR", FieldType::SmallInt, 0}, {"COD_EMPL", FieldType::Float, 0}, {"NOM_EMPL", FieldType::String, 25},
        {"FEC_NACI", FieldType::Date, 0},     {"FEC_INGR", FieldType::DateTime, 0}, {"NRO_CONT", FieldType::Integer, 0},
        {"SUE_BASI", FieldType::Float, 0},    {"FOTO", FieldType::Blob, 0},     {"OBS", FieldType::Memo, 0},
        {"IND_ACTI", FieldType::String, 1},   {"N", FieldType::Integer, 0},     {"T", FieldType::String, 4},
        {"R", FieldType::Float, 0},           {"BIG", FieldType::LargeInt, 0},  {"NADA", FieldType::String, 255},
    };
    // A fatal check, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(p.fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(std::get<0>(expected[i]));
        EXPECT_EQ(p.fields[i].name.toStdString(), std::get<0>(expected[i]));
        EXPECT_EQ(p.fields[i].type, std::get<1>(expected[i])) << std::get<0>(expected[i]);
        EXPECT_EQ(p.fields[i].size, std::get<2>(expected[i])) << std::get<0>(expected[i]);
    }
    EXPECT_TRUE(p.fields[0].required && p.fields[0].key);
    EXPECT_FALSE(p.fields[2].required);
    EXPECT_EQ(p.cell(0, 0).kind(), platform::VariantKind::SmallInt);
    EXPECT_EQ(p.cell(0, 2).toString(), u"Ana María"_qs);
    EXPECT_EQ(p.cell(0, 3).kind(), platform::VariantKind::Date);
    EXPECT_EQ(p.cell(0, 3).toDate(), platform::encodeDate(1980, 1, 15));
    // A moment is the day and the time of day added together, so the expected value is built as
    // that sum.
    EXPECT_DOUBLE_EQ(p.cell(0, 4).toDate(), platform::encodeDate(2024, 3, 12) + platform::encodeTime(10, 30, 0, 0));
    // The third employee has no birth date: a null stays null in a Date column and does not become
    // a date.
    EXPECT_TRUE(p.cell(2, 3).isNull());
    // The length is given because the bytes are binary data and not text.
    EXPECT_EQ(p.cell(0, 7).toBytes(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(p.cell(0, 10).kind(), platform::VariantKind::Integer);
    EXPECT_EQ(p.cell(0, 13).toInt64(), 5000000000LL);
    EXPECT_TRUE(p.cell(0, 14).isNull());
}

// The refusal names the column, what its declared type needed and the value, in Spanish.
TEST_F(SqliteDatabaseTest, AValueThatIsNotOfItsDeclaredTypeIsRefusedNamingIt)
{
    // SQLite keeps a text that it cannot convert even in a numeric column, so the bad value really
    // is stored and the reading has to find it. It is written past db, directly into the file.
    test_support::rawExec(fixture.path(), "UPDATE NM_CONTR SET SUE_BASI = 'mucho'");
    EXPECT_EQ(refusal([&] { db.query(u"SELECT SUE_BASI FROM NM_CONTR"_qs, {}); }),
              "Valor no válido en la columna SUE_BASI (se esperaba un número): mucho");
}

TEST_F(SqliteDatabaseTest, ParametersBindByNameWithoutRegardToCase)
{
    // Each name differs in case from its placeholder, except NADA: texto goes to :TEXTO, ENTERO to
    // :entero, Fecha to :FECHA, MOMENTO to :momento.
    const std::vector<Param> params = {
        {u"texto"_qs, platform::ParamType::String, platform::ParamDirection::Input, Variant(u"Peña"_qs)},
        {u"ENTERO"_qs, platform::ParamType::Integer, platform::ParamDirection::Input, Variant(qint32(200))},
        {u"Fecha"_qs, platform::ParamType::Date, platform::ParamDirection::Input,
         Variant::fromDate(platform::encodeDate(1990, 6, 30))},
        {u"MOMENTO"_qs, platform::ParamType::DateTime, platform::ParamDirection::Input,
         Variant::fromDate(platform::encodeDate(2024, 3, 12) + platform::encodeTime(10, 30, 0, 0))},
        {u"NADA"_qs, platform::ParamType::String, platform::ParamDirection::Input, Variant::null()},
    };
    const platform::DataPacket p = db.query(
        u"SELECT E.COD_EMPL, :NADA IS NULL AS N FROM BI_EMPLE E, NM_CONTR C WHERE C.COD_EMPL = E.COD_EMPL AND "
        "E.APE_EMPL = :TEXTO AND E.COD_EMPL = :entero AND E.FEC_NACI = :FECHA AND C.FEC_INGR < :momento"_qs, params);
    // The conditions are joined with AND, so a single parameter left unbound, or bound with the
    // wrong type of date, would leave no row.
    ASSERT_EQ(p.rowCount(), 1u);
    // NADA was bound as a real null and not as an empty text, so IS NULL gives 1.
    EXPECT_EQ(p.cell(0, 1).toInt(), 1);
    // A placeholder without a parameter is an error that names it. SQLite by itself would take it
    // as null.
    EXPECT_THAT(refusal([&] { db.query(u"SELECT :OTRO"_qs, params); }), HasSubstr("OTRO"));
}

TEST_F(SqliteDatabaseTest, OneCallOverALongTextIsBoundedOrStoppedWithinTheTimeLimit)
{
    QueryLimits limits;
    limits.maxMilliseconds = 300;
    // A million characters against a pattern of a thousand: billions of steps in one call.
    const QString slowLike = u"SELECT printf('%.*c', 1000000, 'a') LIKE '%' || printf('%.*c', 998, 'a') || 'b'"_qs;
    struct Case {
        QString sql;
        const char* fragment;
    };
    // Only the first case runs into the time limit. In the second, each half of 1000000 bytes fits
    // but the joined 2000000 pass 1048576. The last three are refused by the name of the function,
    // whatever the length of the text.
    const std::vector<Case> cases = {
        {slowLike, "superó el tiempo máximo de ejecución permitido (300 ms)"},
        {u"SELECT length(printf('%.*c', 1000000, 'a') || printf('%.*c', 1000000, 'a'))"_qs,
         "supera el tamaño máximo permitido (1048576 bytes)"},
        {u"SELECT 'a' LIKE printf('%.*c', 1001, '%')"_qs, "el patrón de LIKE es demasiado largo"},
        {u"SELECT printf('%.*c', 700000, 'a') GLOB '*a*b'"_qs, "la función glob no está permitida"},
        {u"SELECT instr(printf('%.*c', 700000, 'a'), 'b')"_qs, "la función instr no está permitida"},
        {u"SELECT replace(printf('%.*c', 700000, 'a'), 'ab', 'c')"_qs, "la función replace no está permitida"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.sql.toStdString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_THAT(refusal([&] { db.query(row.sql, {}, limits); }), HasSubstr(row.fragment));
        // The clock starts anew for each case. The margin of three seconds is for slow machines.
        EXPECT_LE(clock.elapsed(), limits.maxMilliseconds + 3000);
    }
    // An interrupted or refused statement must not spoil the connection for the next one.
    EXPECT_EQ(db.query(u"SELECT 'abc' LIKE '%b%'"_qs, {}, limits).cell(0, 0).toInt(), 1) << "the connection works after";
}

TEST_F(SqliteDatabaseTest, AWriteWaitsForALongOneThatItsLimitStops)
{
    QueryLimits limits;
    limits.maxWriteMilliseconds = 400;
    // The second write waits longer than the first may take, and what stopping it costs.
    QueryLimits patient = limits;
    // Enough for the 400 ms of the first write and its rollback, so the second one should not
    // reach its own limit.
    patient.maxWriteMilliseconds = 5000;
    const QStringList counters = {QStringLiteral("gn_conse"), QStringLiteral("GN_PERCO")};
    // A connection of its own, since the wait under test is between two connections to the same
    // file.
    SqliteDatabase other(fixture.path());

    std::string holderRefusal;
    // Atomic because the loop below reads it while the thread runs. holderRefusal is a plain
    // string, so it may be read only after the join.
    std::atomic<bool> holderDone = false;
    std::thread holder([&] {
        holderRefusal = refusal([&] {
            db.execute(u"INSERT INTO gn_perco WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                       "SELECT 1, x, 2024, 1, 0, 0 FROM c"_qs, {}, counters, limits);
        });
        holderDone = true;
    });
    // Once the long write holds the lock, a connection of its own cannot take it. The probe
    // lets go of the lock between two looks, so that it never keeps the long write waiting
    // for it; and it stops when the long write is over, whatever it saw.
    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.path().toUtf8().constData(), &probe), SQLITE_OK);
    // A handle from sqlite3_open has no busy timeout unless one is set, so BEGIN IMMEDIATE fails
    // at once when another connection holds the write lock. That failure is the signal to go on.
    while (!holderDone && sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sqlite3_close(probe);

    QElapsedTimer clock;
    clock.start();
    // The update has no condition, and 1 is the whole of gn_conse: the fixture has a single row
    // there.
    EXPECT_EQ(other.execute(u"UPDATE gn_conse SET num_cons = num_cons + 1"_qs, {}, counters, patient), 1)
        << "the second write waits for the first to be stopped";
    // At most 3400 ms, less than the 5000 the second write was given, so it went ahead because the
    // first was stopped.
    EXPECT_LE(clock.elapsed(), limits.maxWriteMilliseconds + 3000);
    holder.join();
    EXPECT_THAT(holderRefusal, HasSubstr("superó el tiempo máximo de ejecución permitido (400 ms)"));
}

// Here case counts, also for Ñ, while SQLite's own LIKE ignores the case of ASCII letters by
// default.
TEST(SqliteLike, MatchesCharactersWithCaseAndEscape)
{
    using server::sqlite_functions::likeMatches;
    // The third value is the escape character, with 0 for none. With a backslash as escape, the
    // pattern 100\% asks for a real percent sign: it matches "100%" and not "1000". A lone %
    // matches even an empty text, but an empty pattern does not match "x".
    const std::vector<std::tuple<QString, QString, char32_t, bool>> cases = {
        {u"Pe_a"_qs, u"Peña"_qs, 0, true},
        {u"pe_a"_qs, u"Peña"_qs, 0, false},
        {u"%ÑA%"_qs, u"MUÑANA"_qs, 0, true},
        {u"%ña%"_qs, u"MUÑANA"_qs, 0, false},
        {u"a%b%c"_qs, u"aXXbYYbZc"_qs, 0, true},
        {u"a%b%c"_qs, u"aXXbYYbZ"_qs, 0, false},
        {u"_"_qs, QString::fromUcs4(U"\U0001F600", 1), 0, true}, // one character, two UTF-16 units
        {u"100\\%"_qs, u"100%"_qs, U'\\', true},
        {u"100\\%"_qs, u"1000"_qs, U'\\', false},
        {u"%"_qs, QString(), 0, true},
        {u""_qs, u"x"_qs, 0, false},
    };
    for (const auto& [pattern, text, escape, match] : cases)
        EXPECT_EQ(likeMatches(pattern, text, escape), match) << pattern.toStdString() << " / " << text.toStdString();
}

} // namespace
