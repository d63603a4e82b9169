#include "schema/Schema.h"

#include "platform/errors/errors.h"

#include <QFile>

#include <sqlite3.h>

// The resource lives in a static library: nothing would pull it into a program unless it
// is initialised by name.
static void initialiseSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace server::schema {

namespace {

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

} // namespace

QString sqliteSchemaScript()
{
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
    if (sqlite3_exec(database, "SAVEPOINT apply_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(database, QStringLiteral("inicio"));
    if (sqlite3_exec(database, script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(database));
        sqlite3_exec(database, "ROLLBACK TO apply_schema; RELEASE apply_schema", nullptr, nullptr, nullptr);
        throw platform::EDatabaseError(
            QStringLiteral("No se pudo crear el esquema de la base de datos: %1").arg(reason));
    }
    if (sqlite3_exec(database, "RELEASE apply_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(database, QStringLiteral("confirmación"));
}

} // namespace server::schema
