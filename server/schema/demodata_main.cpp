// varsel-demodata: creates the demo database of the suite.
//
//   varsel-demodata --db (FILE | postgresql:CONNINFO) [--replace] [--scale N] [--seed S]
//                   [--reference-date YYYY-MM-DD] (--credential-file PATH | --credential-env NAME)
//
// A file is created anew, readable by its owner only (it holds the credential hashes); an
// existing one is replaced only with --replace. A PostgreSQL database (CONNINFO in libpq's keyword=value form,
// or a postgresql:// URI) must exist and belong to the connecting user; it gets the schema
// where it is missing and the same rows as a file would, in place of its own. Credentials
// are never built in: a file of "USER=credential" lines ("*=credential" for every user) or
// an environment variable holding the credential of every user gives them, one of the two. libpq finds the database user's password where it always
// does (PGPASSFILE, ~/.pgpass, ...).

#include "platform/errors/errors.h"
#include "schema/DemoData.h"
#include "schema/PostgresSchema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// 500 positions a unit: the largest scale makes half a million, as many as a benchmark needs.
constexpr int kMaximumScale = 1000;

int fail(const QString& message)
{
    QTextStream(stderr) << "varsel-demodata: " << message << Qt::endl;
    return 1;
}

// The libpq connection string of a "postgresql:" database setting, or nothing for a file.
std::optional<QByteArray> postgresConnection(const QString& database)
{
    const QString prefix = QStringLiteral("postgresql:");
    if (!database.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    return (database.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ? database
                                                                                       : database.mid(prefix.size()))
        .toUtf8();
}

server::schema::DemoDataSummary generateOnPostgres(const QByteArray& connection,
                                                   const server::schema::DemoDataOptions& options)
{
    PGconn* database = PQconnectdb(connection.constData());
    const std::unique_ptr<PGconn, decltype(&PQfinish)> closer(database, &PQfinish);
    if (PQstatus(database) != CONNECTION_OK)
        throw platform::EDatabaseError(QStringLiteral("no se puede conectar con PostgreSQL: %1")
                                           .arg(QString::fromUtf8(PQerrorMessage(database)).trimmed()));
    return server::schema::generateDemoData(database, options);
}

// The file, empty, made here rather than by SQLite: with the owner's permissions only,
// whatever the umask, and never over a file that appeared meanwhile.
void createPrivateFile(const QString& path, bool replace)
{
    if (QFile::exists(path) && !replace)
        throw platform::EInOutError(
            QStringLiteral("%1 ya existe; use --replace para reemplazarlo por la base de demostración").arg(path));
    for (const QString& leftover : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                    path + QStringLiteral("-shm")}) {
        if (QFile::exists(leftover) && !QFile::remove(leftover))
            throw platform::EInOutError(QStringLiteral("no se puede reemplazar %1").arg(leftover));
    }
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        throw platform::EInOutError(QStringLiteral("no se puede crear %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(file);
}

server::schema::DemoDataSummary generateInFile(const QString& path, bool replace,
                                               const server::schema::DemoDataOptions& options)
{
    createPrivateFile(path, replace);
    sqlite3* database = nullptr;
    const QByteArray utf8Path = path.toUtf8();
    if (sqlite3_open_v2(utf8Path.constData(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(database));
        sqlite3_close(database);
        QFile::remove(path);
        throw platform::EInOutError(QStringLiteral("no se puede crear %1: %2").arg(path, reason));
    }
    try {
        server::schema::DemoDataSummary summary = server::schema::generateDemoData(database, options);
        sqlite3_close(database);
        return summary;
    } catch (...) {
        sqlite3_close(database);
        QFile::remove(path);
        throw;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varsel-demodata"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Crea la base de datos de demostración de VarseL."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(
        QStringLiteral("db"), QStringLiteral("Archivo SQLite a crear, o postgresql:CONEXIÓN de una base de datos PostgreSQL."),
        QStringLiteral("FILE"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Escala: 1 son unos cientos de empleados."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Semilla de los datos."), QStringLiteral("S"),
                                        QStringLiteral("1"));
    const QCommandLineOption dateOption(QStringLiteral("reference-date"),
                                        QStringLiteral("Fecha \"de hoy\" de los datos (por omisión, la fecha actual)."),
                                        QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption fileOption(QStringLiteral("credential-file"),
                                        QStringLiteral("Archivo con líneas USUARIO=credencial (* para todos)."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption environmentOption(QStringLiteral("credential-env"),
                                               QStringLiteral("Variable de entorno con la credencial de todos los usuarios."),
                                               QStringLiteral("NAME"));
    const QCommandLineOption replaceOption(QStringLiteral("replace"),
                                           QStringLiteral("Reemplaza el archivo si ya existe."));
    parser.addOptions({databaseOption, replaceOption, scaleOption, seedOption, dateOption, fileOption, environmentOption});
    parser.process(application);

    if (!parser.isSet(databaseOption))
        return fail(QStringLiteral("falta --db FILE"));
    if (!parser.isSet(fileOption) && !parser.isSet(environmentOption))
        return fail(QStringLiteral("falta --credential-file PATH o --credential-env NAME"));
    if (parser.isSet(fileOption) && parser.isSet(environmentOption))
        return fail(QStringLiteral("use --credential-file o --credential-env, no las dos"));

    server::schema::DemoDataOptions options;
    bool valid = false;
    options.scale = parser.value(scaleOption).toInt(&valid);
    if (!valid || options.scale < 1 || options.scale > kMaximumScale)
        return fail(QStringLiteral("--scale debe ser un entero entre 1 y %1").arg(kMaximumScale));
    options.seed = parser.value(seedOption).toULongLong(&valid);
    if (!valid)
        return fail(QStringLiteral("--seed debe ser un entero sin signo"));
    options.referenceDate = parser.isSet(dateOption)
                                ? QDate::fromString(parser.value(dateOption), QStringLiteral("yyyy-MM-dd"))
                                : QDate::currentDate();
    if (!options.referenceDate.isValid())
        return fail(QStringLiteral("--reference-date debe tener la forma YYYY-MM-DD"));

    try {
        if (parser.isSet(fileOption)) {
            QFile file(parser.value(fileOption));
            if (!file.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("no se puede leer %1: %2").arg(file.fileName(), file.errorString()));
            options.credentials = server::schema::parseCredentialFile(file.readAll());
        }
        if (parser.isSet(environmentOption)) {
            const QByteArray name = parser.value(environmentOption).toLocal8Bit();
            if (!qEnvironmentVariableIsSet(name.constData()))
                return fail(QStringLiteral("la variable de entorno %1 no está definida").arg(QString::fromLocal8Bit(name)));
            options.credentials.everyUser = qEnvironmentVariable(name.constData());
        }

        const QString database = parser.value(databaseOption);
        QElapsedTimer timer;
        timer.start();
        const std::optional<QByteArray> connection = postgresConnection(database);
        const server::schema::DemoDataSummary summary =
            connection ? generateOnPostgres(*connection, options)
                       : generateInFile(database, parser.isSet(replaceOption), options);
        const qint64 elapsed = timer.elapsed();

        QTextStream out(stdout);
        for (const auto& [table, rows] : summary.rowsPerTable)
            out << qSetFieldWidth(10) << Qt::left << table << qSetFieldWidth(0) << rows << '\n';
        out << "plazas ocupadas: " << summary.occupiedPositions << '\n'
            << "tiempo: " << elapsed << " ms (escala " << options.scale << ", semilla " << options.seed << ", fecha "
            << options.referenceDate.toString(Qt::ISODate) << ")" << Qt::endl;
        return 0;
    } catch (const platform::Exception& error) {
        return fail(error.message());
    }
}
