#pragma once
// Where the PostgreSQL backend finds its database: the database setting of the class
// registry, "postgresql:" followed by a libpq connection string, either keyword=value
// pairs or a postgresql:// URI:
//
//   postgresql:host=db.example port=5432 dbname=varsel sslmode=verify-full
//   postgresql://db.example:5432/varsel?sslmode=verify-full
//
// The server connects three times, once per role (see server/schema/postgres/roles.sql),
// so the setting names no user of its own; the keyword=value form may name other login
// roles than the usual ones with reader_user=, writer_user= and server_user=. Passwords
// never go into the setting: libpq reads them from its password file (passfile=,
// PGPASSFILE or ~/.pgpass), and every other libpq setting of the environment applies.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace server::postgres {

enum class Role {
    Reader, // the clients' reading statements
    Writer, // the clients' INSERT, UPDATE and DELETE
    Server, // the server's own statements
};

struct ConnectionSetting {
    // libpq keywords and values, without user and password.
    std::vector<std::pair<QByteArray, QByteArray>> parameters;
    QByteArray readerUser = "varsel_lectura";
    QByteArray writerUser = "varsel_escritura";
    QByteArray serverUser = "varsel_servidor";

    const QByteArray& user(Role role) const;
    // The value of a libpq keyword; empty when the setting does not give it.
    QString value(const char* keyword) const;
};

bool isPostgresSetting(const QString& setting);

// Raises platform::EDatabaseError, in Spanish, for a setting libpq would not read, one
// that names a user or a password, and one without dbname.
ConnectionSetting parseSetting(const QString& setting);

} // namespace server::postgres
