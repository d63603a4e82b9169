/*
 * Creates a temporary SQLite file with a fixed schema and rows, and turns the contents of such a
 * file into text that can be compared. The database object lives as long as its directory, so
 * tests keep it for as long as they use the path. Writing and reading each open and close a
 * connection of their own, so neither depends on the state or the rules of the connection under
 * test.
 */
#pragma once
// A small database file for the backend and dialect tests, written with SQLite's own API
// (the backend under test refuses DDL by design), and a raw snapshot of its contents to
// prove that a refused statement left the file as it was.

#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace test_support {

// The function returns void because GoogleTest's ASSERT macros can only be used in functions that
// do.
inline void rawExec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
    // The message stays null when the statements succeed, and sqlite3_free accepts null, so no
    // check is needed.
    sqlite3_free(message);
    sqlite3_close(db);
}

// Schema and every row, as text, read through a connection of its own.
inline QString snapshot(const QString& path)
{
    sqlite3* db = nullptr;
    // Opened read-only, so that taking a snapshot cannot create the file or alter it.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QString out;
    auto dump = [&](const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        // Each value is followed by a bar and each row by a line break, so the counter row of the
        // fixture reads "1|10|P|7|". A NULL comes back as a null pointer, which fromUtf8 turns
        // into empty text.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))) + u'|';
            out += u'\n';
        }
        sqlite3_finalize(stmt);
    };
    dump(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    // A table added to the schema must be added here too, or changes to its rows go unnoticed. The
    // fixed order of tables and rows makes two snapshots of the same data equal.
    for (const char* table : {"gn_docum", "gn_conse", "gn_perco", "BI_EMPLE", "NM_CONTR", "users"})
        dump(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QString::fromLatin1(table)));
    sqlite3_close(db);
    return out;
}

class SuiteFixtureDatabase {
public:
    SuiteFixtureDatabase()
    {
        path_ = dir_.filePath(QStringLiteral("suite.db"));
        // Opening the path creates the file. Tests rely on these exact rows, such as the counter
        // at 7, the four employees and the missing birth date of employee 300, so a changed value
        // here needs a matching change there.
        rawExec(path_, R"(
CREATE TABLE gn_docum (cod_empr SMALLINT NOT NULL, cod_docu SMALLINT NOT NULL, con_line CHAR(1),
                       cod_cons SMALLINT, PRIMARY KEY (cod_empr, cod_docu));
CREATE TABLE gn_conse (cod_empr SMALLINT NOT NULL, cod_cons SMALLINT NOT NULL, per_cons CHAR(1),
                       num_cons INTEGER, PRIMARY KEY (cod_empr, cod_cons));
CREATE TABLE gn_perco (cod_empr SMALLINT, cod_cons SMALLINT, ano_peri SMALLINT, mes_peri SMALLINT,
                       num_cons INTEGER, max_cons INTEGER);
CREATE TABLE BI_EMPLE (COD_EMPR SMALLINT NOT NULL, COD_EMPL FLOAT NOT NULL, NOM_EMPL VARCHAR(25),
                       APE_EMPL VARCHAR(40) NOT NULL, FEC_NACI DATE, FOTO BLOB, OBS TEXT,
                       PRIMARY KEY (COD_EMPR, COD_EMPL));
CREATE TABLE NM_CONTR (COD_EMPR SMALLINT, COD_EMPL FLOAT, NRO_CONT INTEGER, FEC_INGR DATETIME,
                       FEC_VENC DATETIME, IND_ACTI CHAR(1), SUE_BASI NUMERIC(12,2));
CREATE TABLE users (login VARCHAR(20), hash VARCHAR(200));
INSERT INTO gn_docum VALUES (1, 1, 'S', 10), (1, 2, 'S', 99), (1, 3, 'N', NULL);
INSERT INTO gn_conse VALUES (1, 10, 'P', 7);
INSERT INTO BI_EMPLE VALUES (1, 100, 'Ana María', 'Núñez', '1980-01-15', x'0102', 'nota'),
                            (1, 200, 'José', 'Peña', '1990-06-30', NULL, NULL),
                            (1, 300, 'ÑANDÚ', 'Álvarez', NULL, NULL, NULL),
                            (1, 400, '  Luis ', 'ortiz', '1975-12-31', NULL, NULL);
INSERT INTO NM_CONTR VALUES (1, 100, 1, '2024-03-12 10:30:00', '2024-12-31 00:00:00', 'A', 1500.5),
                            (1, 200, 1, '2024-03-12 00:00:00', NULL, 'A', 900),
                            (1, 300, 1, '2024-03-11 23:59:59', '2024-03-31 00:00:00', 'I', 1200),
                            (1, 400, 1, '2024-03-13 00:00:00', '2024-04-01 00:00:00', 'A', 2000);
INSERT INTO users VALUES ('ana', '$argon2id$secret');
)");
    }
    const QString& path() const { return path_; }

private:
    // Removes the directory and the database in it when the object is destroyed.
    QTemporaryDir dir_;
    QString path_;
};

} // namespace test_support
