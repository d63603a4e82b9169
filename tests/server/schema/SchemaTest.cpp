#include "support/server/DemoDatabase.h"

#include "platform/errors/errors.h"
#include "schema/Schema.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using test_support::DatabaseFile;

QSet<QString> tableNames(const DatabaseFile& database)
{
    QSet<QString> names;
    for (const auto& row : database.rows(QStringLiteral("SELECT upper(name) FROM sqlite_schema WHERE type = 'table'")))
        names.insert(row[0].toString());
    return names;
}

TEST(Schema, AppliesOnAnEmptyFileAndAgainOnItsOwnResult)
{
    DatabaseFile database;
    server::schema::applySchema(database.handle());
    const QSet<QString> once = tableNames(database);
    server::schema::applySchema(database.handle());

    const QSet<QString> expected = {
        // read or written by the module
        "GN_EMPRE", "GN_USUAR", "GN_UEMPR", "GN_DIGIF", "GN_DDIGI", "GN_DOCUM", "GN_CONSE", "GN_PERCO",
        "NM_ESCAR", "AC_TIPCA", "AC_NIVEL", "NM_MDEJA", "BI_CARGO", "GN_CCOST", "GN_NIVEL", "GN_ANIVE",
        "BI_EMPLE", "AC_PLANT", "NM_CONTR", "NM_ENCAR", "GN_NOTAS", "GN_NFILE", "GN_CONOT",
        // the server's own
        "SV_USUAR", "SV_PARAM", "SV_APLIC"};
    EXPECT_EQ(once, expected);
    EXPECT_EQ(tableNames(database), expected);
}

TEST(Schema, ReadOnlyDatabaseIsRefusedWithTheDatabaseReason)
{
    DatabaseFile database(QStringLiteral("readonly.sqlite"), /*readOnly=*/true);
    try {
        server::schema::applySchema(database.handle());
        FAIL() << "a read-only database took the schema";
    } catch (const platform::EDatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se pudo crear el esquema"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("readonly"))) << error.what();
    }
}

TEST(Schema, AFailingStatementLeavesNothingBehind)
{
    DatabaseFile database;
    // A table of the same name but without the columns our indexes need: the index on the
    // contracts' start date cannot be created, and every table made before it must go too.
    ASSERT_EQ(sqlite3_exec(database.handle(), "CREATE TABLE NM_CONTR (COD_EMPR SMALLINT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW(server::schema::applySchema(database.handle()), platform::EDatabaseError);
    EXPECT_EQ(tableNames(database), QSet<QString>{QStringLiteral("NM_CONTR")});
    EXPECT_EQ(sqlite3_get_autocommit(database.handle()), 1) << "a transaction was left open";
}

TEST(Schema, NotesTablesAreKeyedAsTheNotesFormWritesThem)
{
    DatabaseFile database;
    server::schema::applySchema(database.handle());
    // The notes form identifies rows by these columns on update and delete; the second
    // insert of the same key must be refused, not silently duplicated.
    const struct {
        const char* name;
        const char* insert;
    } cases[] = {
        {"GN_NOTAS", "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA) VALUES ('FrmPsLista', 1, 'x')"},
        {"GN_NFILE", "INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE) VALUES ('FrmPsLista', 1, 'C:\\a.pdf')"},
        {"GN_CONOT", "INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) VALUES ('FrmPsLista', 1, 1, 5)"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(sqlite3_exec(database.handle(), each.insert, nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database.handle(), each.insert, nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    }
}

} // namespace
