#include "grpc/ServerCheck.h"

#include "embedded/SqliteBackend.h"
#include "grpc/DatabaseProbe.h"
#include "platform/errors/errors.h"
#include "postgres/PostgresReadiness.h"
#include "postgres/PostgresSetting.h"
#include "schema/Schema.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace appserver {

namespace {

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
        std::fflush(out_);
    }
    std::FILE* out_;
    bool failed_ = false;
};

void checkReadable(Findings& findings, const QString& what, const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        findings.good(QStringLiteral("%1 %2 se puede leer").arg(what, path));
    else
        findings.bad(QStringLiteral("%1 %2 no se puede leer: %3").arg(what, path, file.errorString()));
}

// The tables the schema script of PostgreSQL creates.
QStringList postgresSchemaTables()
{
    QStringList tables;
    static const QRegularExpression created(QStringLiteral("CREATE TABLE IF NOT EXISTS (\\w+)"));
    for (auto match = created.globalMatch(server::schema::postgresSchemaScript()); match.hasNext();)
        tables.append(match.next().captured(1));
    return tables;
}

// What the database lacks for the server, one finding per check. Only reads.
void checkSchema(Findings& findings, const QString& setting)
{
    if (server::postgres::isPostgresSetting(setting)) {
        try {
            for (const auto& [ready, text] : server::postgres::readinessOf(setting, postgresSchemaTables()))
                ready ? findings.good(text) : findings.bad(text);
        } catch (const platform::Exception& error) {
            findings.bad(QStringLiteral("no se pudo leer el catálogo de la base de datos: %1").arg(error.message()));
        }
        return;
    }
    // The embedded file has no roles nor row security: whoever runs the server holds the file.
    sqlite3* database = nullptr;
    const QByteArray path = QFile::encodeName(setting.mid(setting.indexOf(u':') + 1));
    QString problem;
    if (sqlite3_open_v2(path.constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem = QString::fromUtf8(sqlite3_errmsg(database));
    } else {
        try {
            problem = server::schema::missingSchemaPart(database);
        } catch (const platform::Exception& error) {
            problem = error.message();
        }
    }
    sqlite3_close(database);
    if (problem.isEmpty())
        findings.good(QStringLiteral("el esquema está completo"));
    else
        findings.bad(QStringLiteral("el esquema no está completo: %1").arg(problem));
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
    checkSchema(findings, settings.database);
    return !findings.failed();
}

} // namespace appserver
