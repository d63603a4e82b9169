/*
 * Loads the embedded SQL scripts, applies the SQLite one and compares a database with it. The
 * comparison keeps no list of tables of its own: it applies the script to an empty in-memory
 * database and looks for each of that database's tables and columns in the real one. Script texts
 * are read on first use and kept for the life of the process.
 */
#include "schema/Schema.h"

#include "platform/errors/errors.h"

#include <QFile>
#include <QStringList>

#include <memory>

#include <sqlite3.h>

// The resource lives in a static library: nothing would pull it into a program unless it
// is initialised by name.
static void initialiseSchemaResource()
{
    // The macro cannot be used inside a namespace, so this wrapper stands outside server::schema.
    Q_INIT_RESOURCE(schema);
}

namespace server::schema {

namespace {

// SQLite's message belongs to the latest call on the connection, so nothing else may run on it
// between the failure and this call.
[[noreturn]] void refuse(sqlite3* database, const QString& what)
{
    throw platform::EDatabaseError(QStringLiteral("No se pudo crear el esquema de la base de datos (%1): %2")
                                       .arg(what, QString::fromUtf8(sqlite3_errmsg(database))));
}

QString embeddedScript(const QString& resource)
{
    initialiseSchemaResource();
    QFile file(QStringLiteral(":/server/schema/") + resource);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(QStringLiteral("El guion %1 del esquema no está incluido en el servidor.").arg(resource));
    return QString::fromUtf8(file.readAll());
}

// Names of the rows of a query of one text column, upper-case.
QStringList names(sqlite3* database, const QByteArray& sql, const QString& about)
{
    sqlite3_stmt* statement = nullptr;
    QStringList result;
    // One code carries the outcome of both stages: a failed prepare skips the loop, and a
    // completed read ends in SQLITE_DONE. Anything else throws below.
    int rc = sqlite3_prepare_v2(database, sql.constData(), -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            result.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))).toUpper());
    }
    // Finalizing before the check frees the statement on the error path too; a null statement is
    // harmless here.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw platform::EDatabaseError(QStringLiteral("No se pudo leer %1: %2").arg(about, QString::fromUtf8(sqlite3_errstr(rc))));
    return result;
}

QStringList tables(sqlite3* database, const QString& about)
{
    return names(database, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", about);
}

QStringList columns(sqlite3* database, const QString& table, const QString& about)
{
    // SQLite looks table names up without regard to case, so the upper-case name from tables()
    // still finds its table.
    return names(database, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table).toUtf8(), about);
}

} // namespace

QString sqliteSchemaScript()
{
    // If loading throws, the static stays uninitialised and the next call tries again.
    static const QString text = embeddedScript(QStringLiteral("sqlite/schema.sql"));
    return text;
}

QString postgresSchemaScript()
{
    static const QString text = embeddedScript(QStringLiteral("postgres/schema.sql"));
    return text;
}

QString postgresGrantsScript()
{
    static const QString text = embeddedScript(QStringLiteral("postgres/grants.sql"));
    return text;
}

void applySchema(sqlite3* database)
{
    const QByteArray script = sqliteSchemaScript().toUtf8();
    // A savepoint, unlike BEGIN, also works inside a transaction the caller has already opened. In
    // that case the release below leaves the final commit to the caller.
    if (sqlite3_exec(database, "SAVEPOINT apply_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(database, QStringLiteral("inicio"));
    if (sqlite3_exec(database, script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The reason is copied before the rollback, which would replace the message.
        const QString reason = QString::fromUtf8(sqlite3_errmsg(database));
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        sqlite3_exec(database, "ROLLBACK TO apply_schema; RELEASE apply_schema", nullptr, nullptr, nullptr);
        throw platform::EDatabaseError(
            QStringLiteral("No se pudo crear el esquema de la base de datos: %1").arg(reason));
    }
    if (sqlite3_exec(database, "RELEASE apply_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(database, QStringLiteral("confirmación"));
}

} // namespace server::schema

namespace server::schema {

QString missingSchemaPart(sqlite3* database)
{
    sqlite3* expected = nullptr;
    sqlite3_open_v2(":memory:", &expected, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(expected, &sqlite3_close);
    applySchema(expected);
    const QString about = QStringLiteral("la base de datos");
    const QStringList present = tables(database, about);
    for (const QString& table : tables(expected, QStringLiteral("el esquema"))) {
        // Both lists are in upper case, so the case of a name makes no difference. Only names are
        // compared: extra tables or columns, column types and indexes do not affect the answer.
        if (!present.contains(table))
            return QStringLiteral("falta la tabla %1").arg(table);
        const QStringList presentColumns = columns(database, table, about);
        for (const QString& column : columns(expected, table, QStringLiteral("el esquema"))) {
            if (!presentColumns.contains(column))
                return QStringLiteral("falta la columna %1 de la tabla %2").arg(column, table);
        }
    }
    return QString();
}

} // namespace server::schema
