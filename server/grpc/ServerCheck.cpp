/*
 * Goes through what the server needs to start and prints each result as one line, ending in a
 * single verdict kept by Findings. The TLS files come first; on PostgreSQL the list of missing
 * parts follows; then the backend is opened and asked whether it answers, and last the schema of
 * an embedded file is read. The order matters: a database that cannot be opened or does not answer
 * ends the check, because the later steps depend on it.
 */
#include "grpc/ServerCheck.h"

#include "embedded/SqliteBackend.h"
#include "grpc/DatabaseProbe.h"
#include "platform/errors/errors.h"
#include "postgres/PostgresReadiness.h"
#include "schema/Schema.h"

#include <QFile>

#include <sqlite3.h>

namespace appserver {

namespace {

// One call of bad() settles the verdict: nothing sets failed_ back to false, so good() lines
// printed afterwards do not change it.
class Findings {
public:
    explicit Findings(std::FILE* out)
        : out_(out)
    {
    }
    void good(const QString& text) { print(QStringLiteral("correcto: "), text); }
    void bad(const QString& text)
    {
        print(QStringLiteral("error: "), text);
        failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    void print(const QString& mark, const QString& text)
    {
        std::fputs((mark + text + u'\n').toUtf8().constData(), out_);
        // Flushed line by line, so that the findings so far are visible while a later database
        // check is still waiting.
        std::fflush(out_);
    }
    std::FILE* out_;
    bool failed_ = false;
};

// Opening is the whole test: the PEM contents are not parsed, and the file closes when the
// function returns.
void checkReadable(Findings& findings, const QString& what, const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        findings.good(QStringLiteral("%1 %2 se puede leer").arg(what, path));
    else
        findings.bad(QStringLiteral("%1 %2 no se puede leer: %3").arg(what, path, file.errorString()));
}

// What the database lacks for the server: empty when nothing. Only reads.
QString schemaProblem(const QString& setting)
{
    // Empty also means "not checked here": the caller has already been through missingForService
    // for PostgreSQL.
    if (!setting.startsWith(QStringLiteral("sqlite:")))
        return {};
    sqlite3* database = nullptr;
    // Drops the seven characters of the prefix: "sqlite:/srv/a.db" becomes "/srv/a.db".
    const QByteArray path = QFile::encodeName(setting.mid(7));
    // Read-only and without the create flag, so a missing file is an error instead of a new empty
    // database.
    if (sqlite3_open_v2(path.constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails. The message belongs to that handle,
        // so it is copied before the close.
        const QString reason = QString::fromUtf8(sqlite3_errmsg(database));
        sqlite3_close(database);
        return reason;
    }
    QString problem;
    // The exception becomes text here, so that the close below runs on both paths.
    try {
        problem = server::schema::missingSchemaPart(database);
    } catch (const platform::Exception& error) {
        problem = error.message();
    }
    sqlite3_close(database);
    return problem;
}

} // namespace

bool checkServer(const ServerSettings& settings, std::FILE* out)
{
    Findings findings(out);
    findings.good(QStringLiteral("configuración leída; escucharía en %1").arg(settings.listen));
    if (!settings.tlsCertificate.isEmpty()) {
        checkReadable(findings, QStringLiteral("el certificado"), settings.tlsCertificate);
        checkReadable(findings, QStringLiteral("la clave"), settings.tlsKey);
    } else {
        findings.good(QStringLiteral("sin TLS: sólo para una red de confianza"));
    }
    // On PostgreSQL each missing table, privilege or policy is a finding of its own; the
    // server itself would refuse to start on any of them.
    if (server::postgres::isPostgresSetting(settings.database)) {
        try {
            for (const QString& missing :
                 server::postgres::missingForService(server::postgres::parseSetting(settings.database)))
                findings.bad(QStringLiteral("la base de datos no está lista: %1").arg(missing));
        } catch (const platform::Exception& error) {
            findings.bad(QStringLiteral("no se pudo usar la base de datos: %1").arg(error.message()));
        }
        // Counts every error so far, an unreadable TLS file included, before the backend is
        // opened.
        if (findings.failed())
            return false;
        findings.good(QStringLiteral("el esquema, los privilegios de los roles y la seguridad de filas están completos"));
    }
    std::shared_ptr<server::Backend> backend;
    try {
        backend = server::openBackend(settings.database, settings.limits);
    } catch (const platform::Exception& error) {
        findings.bad(QStringLiteral("no se pudo usar la base de datos: %1").arg(error.message()));
        return false;
    }
    if (const QString problem = databaseProblem(*backend); !problem.isEmpty()) {
        findings.bad(QStringLiteral("la base de datos no responde: %1").arg(problem));
        return false;
    }
    findings.good(QStringLiteral("la base de datos %1 de %2 responde").arg(backend->databaseName(), backend->serverName()));
    if (const QString problem = schemaProblem(settings.database); problem.isEmpty())
        findings.good(QStringLiteral("el esquema está completo"));
    else
        findings.bad(QStringLiteral("el esquema no está completo: %1").arg(problem));
    // On the embedded path a TLS error from the beginning has not stopped the database checks, but
    // it still makes the result false here.
    return !findings.failed();
}

} // namespace appserver
