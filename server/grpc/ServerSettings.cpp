/*
 * Builds one checked ServerSettings out of defaults, settings file and command line. A single
 * table of options drives it: each entry carries its name, its help and the function that parses
 * and stores its value, so the file, the command line and the help know the same names.
 * loadSettings collects the command-line options first, applies the file, lays the collected
 * options over it and then checks the rules that involve several settings. Every refusal is a
 * platform::Exception, so a caller gets complete settings or none.
 */
#include "grpc/ServerSettings.h"

#include "platform/errors/errors.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/SuitePaths.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <limits>
#include <vector>

namespace appserver {

namespace {

const QString kSection = QStringLiteral("varsel-appserver");

// apply receives the raw text and writes into the settings it is given; for numbers it raises when
// the text does not fit the range. A new option needs only a new entry in the table.
struct Option {
    QString name;
    QString help;
    std::function<void(ServerSettings&, const QString&)> apply;
};

// Stores the text unchecked, empty text included; the rules for listen, embedded-network and the
// TLS pair are applied at the end of loadSettings, once all values are known.
std::function<void(ServerSettings&, const QString&)> text(QString ServerSettings::*member)
{
    return [member](ServerSettings& settings, const QString& value) { settings.*member = value; };
}

// Both bounds are allowed values. Empty text, letters and numbers too large for an int all clear
// ok and end in the same message as a value out of range: for threads (2 to 4096) " 8 " gives 8,
// while "1" and "8x" raise.
int parsedNumber(const QString& name, const QString& value, int low, int high)
{
    bool ok = false;
    const int parsed = value.trimmed().toInt(&ok);
    if (!ok || parsed < low || parsed > high)
        throw platform::Exception(
            QStringLiteral("Valor no válido para %1: '%2' (de %3 a %4).").arg(name, value).arg(low).arg(high));
    return parsed;
}

// The returned function lives on in the static table, so it captures the name and the bounds by
// copy; a reference to the parameters would dangle. The name is needed only for the error message.
std::function<void(ServerSettings&, const QString&)> number(int ServerSettings::*member, const QString& name, int low,
                                                            int high)
{
    return [=](ServerSettings& settings, const QString& value) {
        settings.*member = parsedNumber(name, value, low, high);
    };
}

// As number(), for the members of the nested limits. The member's type is deduced, so a limit may
// be wider than int; the range check still happens in int before the assignment.
template <class Member>
std::function<void(ServerSettings&, const QString&)> limit(Member server::QueryLimits::*member, const QString& name,
                                                           int low, int high)
{
    return [=](ServerSettings& settings, const QString& value) {
        settings.limits.*member = parsedNumber(name, value, low, high);
    };
}

// Built on the first call and never changed afterwards, so the pointers that findOption hands out
// stay valid for the life of the program. The order here is the order of the help. Names must be
// written in lower case, because applyFile lowers the keys of the file before it looks them up.
const std::vector<Option>& options()
{
    // parsedNumber works in int, so byte sizes end at 2147483647, one byte short of 2 GiB, even
    // where the setting itself is wider.
    constexpr int maxInt = std::numeric_limits<int>::max();
    static const std::vector<Option> all = {
        {QStringLiteral("listen"), QStringLiteral("dirección y puerto donde escucha (127.0.0.1:7450)"),
         text(&ServerSettings::listen)},
        {QStringLiteral("database"), QStringLiteral("base de datos, p. ej. sqlite:ARCHIVO"), text(&ServerSettings::database)},
        {QStringLiteral("replica"),
         QStringLiteral("réplica PostgreSQL para las consultas de lectura, p. ej. postgresql:host=r1,r2 dbname=varsel"),
         text(&ServerSettings::replica)},
        {QStringLiteral("embedded-network"),
         QStringLiteral("'all' sirve la base de datos incorporada nombrada en --database también fuera de esta "
                        "máquina (loopback)"),
         text(&ServerSettings::embeddedNetwork)},
        {QStringLiteral("tls-cert"), QStringLiteral("certificado PEM del servidor (TLS)"),
         text(&ServerSettings::tlsCertificate)},
        {QStringLiteral("tls-key"), QStringLiteral("clave PEM del certificado"), text(&ServerSettings::tlsKey)},
        {QStringLiteral("max-sessions"), QStringLiteral("sesiones abiertas a la vez (100)"),
         number(&ServerSettings::maxSessions, QStringLiteral("max-sessions"), 1, 100000)},
        {QStringLiteral("sessions-per-user"), QStringLiteral("sesiones abiertas a la vez de un mismo usuario (8)"),
         number(&ServerSettings::sessionsPerUser, QStringLiteral("sessions-per-user"), 1, 100000)},
        {QStringLiteral("idle-timeout"), QStringLiteral("segundos sin llamadas tras los que se cierra una sesión (1800)"),
         number(&ServerSettings::idleSeconds, QStringLiteral("idle-timeout"), 1, 7 * 24 * 3600)},
        {QStringLiteral("call-timeout"), QStringLiteral("segundos que puede durar una llamada (300)"),
         number(&ServerSettings::callSeconds, QStringLiteral("call-timeout"), 1, 24 * 3600)},
        {QStringLiteral("max-message-size"), QStringLiteral("bytes de un mensaje recibido (16777216)"),
         number(&ServerSettings::maxMessageBytes, QStringLiteral("max-message-size"), 1024, maxInt)},
        {QStringLiteral("threads"), QStringLiteral("llamadas atendidas a la vez (32)"),
         number(&ServerSettings::threads, QStringLiteral("threads"), 2, 4096)},
        {QStringLiteral("shutdown-grace"),
         QStringLiteral("segundos que, al detenerse, pueden durar aún las llamadas en curso (10)"),
         number(&ServerSettings::graceSeconds, QStringLiteral("shutdown-grace"), 0, 3600)},
        {QStringLiteral("health-interval"),
         QStringLiteral("segundos entre dos comprobaciones de que la base de datos responde (5)"),
         number(&ServerSettings::healthSeconds, QStringLiteral("health-interval"), 1, 3600)},
        {QStringLiteral("statement-timeout"), QStringLiteral("milisegundos que puede durar una consulta (30000)"),
         limit(&server::QueryLimits::maxMilliseconds, QStringLiteral("statement-timeout"), 100, 24 * 3600 * 1000)},
        {QStringLiteral("write-timeout"),
         QStringLiteral("milisegundos que puede durar una escritura, esperando a otra incluido (5000)"),
         limit(&server::QueryLimits::maxWriteMilliseconds, QStringLiteral("write-timeout"), 100, 3600 * 1000)},
        {QStringLiteral("max-answer-size"), QStringLiteral("bytes de los datos de una respuesta (67108864)"),
         limit(&server::QueryLimits::maxAnswerBytes, QStringLiteral("max-answer-size"), 64 * 1024, maxInt)},
        {QStringLiteral("max-answers-size"),
         QStringLiteral("bytes de las respuestas de todas las llamadas en curso juntas (268435456)"),
         [](ServerSettings& settings, const QString& value) {
             // answersBytes is a qint64 of ServerSettings itself, which neither number() (int
             // members) nor limit() (members of the limits) can point to.
             settings.answersBytes = parsedNumber(QStringLiteral("max-answers-size"), value, 64 * 1024, maxInt);
         }},
        {QStringLiteral("database-connections"),
         QStringLiteral("conexiones de cada clase con PostgreSQL; cada usuario, su parte cuando otros esperan (32)"),
         limit(&server::QueryLimits::maxConnections, QStringLiteral("database-connections"), 1, 1000)},
        {QStringLiteral("connection-idle-timeout"),
         QStringLiteral("segundos que una conexión sin llamadas sigue abierta; la sesión sigue (120)"),
         number(&ServerSettings::connectionIdleSeconds, QStringLiteral("connection-idle-timeout"), 1, 7 * 24 * 3600)},
        {QStringLiteral("max-value-size"),
         QStringLiteral("bytes de un texto o dato binario de una sentencia (1048576)"),
         limit(&server::QueryLimits::maxValueBytes, QStringLiteral("max-value-size"), 64 * 1024, 256 * 1024 * 1024)},
    };
    return all;
}

// 127.0.0.1:7450, localhost:7450, [::1]:7450.
bool isLoopback(const QString& listen)
{
    // Cuts at the last colon, since an IPv6 address has colons of its own: "[::1]:7450" leaves
    // "[::1]", and without the brackets "::1". With no colon at all the whole text is taken as the
    // host.
    QString host = listen.left(listen.lastIndexOf(u':'));
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    static const QRegularExpression ipv4Loopback(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || host == QStringLiteral("::1")
        || ipv4Loopback.match(host).hasMatch();
}

// The match is exact, case included; null when there is no such option. "config" is not in the
// table, so a settings file that holds that key is refused and cannot lead to another file.
const Option* findOption(const QString& name)
{
    for (const Option& option : options()) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// Raises at the first unknown key or bad value, with the earlier keys already stored; loadSettings
// passes its local settings, which are then discarded.
void applyFile(const QString& path, ServerSettings& settings)
{
    if (!QFileInfo(path).isFile())
        throw platform::Exception(QStringLiteral("No existe el archivo de configuración %1.").arg(path));
    const platform::IniFile file(path);
    for (const QString& key : file.sectionKeys(kSection)) {
        // Keys of the file may be written in any case, "Threads" as well as "threads"; on the
        // command line the name must match exactly.
        const Option* option = findOption(key.toLower());
        if (!option)
            throw platform::Exception(QStringLiteral("Clave desconocida en %1: %2").arg(path, key));
        option->apply(settings, file.readString(kSection, key, QString()).trimmed());
    }
}

} // namespace

ServerSettings loadSettings(const QStringList& arguments)
{
    // "--name value" or "--name=value"; the settings file is read first wherever it stands.
    std::vector<std::pair<const Option*, QString>> given;
    QString configFile;
    // Starts at 1 because the first argument is the program's name.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        QString name = arguments[index];
        if (!name.startsWith(QStringLiteral("--")))
            throw platform::Exception(QStringLiteral("Argumento no esperado: %1").arg(name));
        name = name.mid(2);
        QString value;
        // Splits at the first equals sign only, so the value may contain more of them:
        // "--replica=postgresql:host=r1" gives the name "replica" and the value
        // "postgresql:host=r1".
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        } else if (index + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, and the increment keeps the
            // loop from reading it as an option. In "--threads --listen" the value of threads is
            // "--listen", which fails when it is applied.
            value = arguments[++index];
        } else {
            throw platform::Exception(QStringLiteral("Falta el valor de --%1.").arg(name));
        }
        // Handled before the table lookup, which would refuse it. If it is given more than once,
        // the last file is the only one read.
        if (name == QStringLiteral("config")) {
            configFile = value;
            continue;
        }
        const Option* option = findOption(name);
        if (!option)
            throw platform::Exception(QStringLiteral("Opción desconocida: --%1").arg(name));
        // Only remembered here: applied at once, it would be overwritten by the file, which is
        // read after the loop.
        given.emplace_back(option, value);
    }

    ServerSettings settings;
    if (!configFile.isEmpty())
        applyFile(configFile, settings);
    // Applied in the order given, so the last of a repeated option wins.
    for (const auto& [option, value] : given)
        option->apply(settings, value);

    // Must be noted before the default path is filled in; afterwards a file named by the operator
    // could not be told from the default one, and the network rule below depends on that
    // difference.
    const bool databaseNamed = !settings.database.isEmpty();
    if (!databaseNamed)
        settings.database = QStringLiteral("sqlite:") + platform::suiteRoot() + QStringLiteral("/Datos/varsel.db");
    // A bare libpq connection string names a PostgreSQL standby as well.
    if (!settings.replica.isEmpty() && !settings.replica.startsWith(QStringLiteral("postgresql:"), Qt::CaseInsensitive))
        settings.replica.prepend(QStringLiteral("postgresql:"));
    // Exact comparison: "ALL" or an empty value is refused instead of being taken for one of the
    // two.
    if (settings.embeddedNetwork != QStringLiteral("loopback") && settings.embeddedNetwork != QStringLiteral("all"))
        throw platform::Exception(
            QStringLiteral("Valor no válido para embedded-network: '%1' (loopback o all).").arg(settings.embeddedNetwork));
    // Whoever reaches the embedded file reaches every company's rows: beyond this computer
    // only when the operator named the file and asked for it.
    if (servesEmbeddedDatabase(settings) && !isLoopback(settings.listen)
        && (!databaseNamed || settings.embeddedNetwork != QStringLiteral("all")))
        throw platform::Exception(
            QStringLiteral("La base de datos incorporada (%1) no separa las empresas: se sirve solo en esta máquina "
                           "(--listen 127.0.0.1:PUERTO). Para servirla en %2 nombre el archivo con --database "
                           "sqlite:ARCHIVO y añada --embedded-network all; para varios usuarios use PostgreSQL.")
                .arg(settings.database.mid(settings.database.indexOf(u':') + 1), settings.listen));
    // The two sides differ exactly when one file is named and the other is not; both or neither
    // pass.
    if (settings.tlsCertificate.isEmpty() != settings.tlsKey.isEmpty())
        throw platform::Exception(QStringLiteral("TLS necesita el certificado (--tls-cert) y su clave (--tls-key)."));
    return settings;
}

// Meant for settings that loadSettings has finished: there an empty database has already become
// the default sqlite: path, whereas on an untouched ServerSettings the answer would be false.
bool servesEmbeddedDatabase(const ServerSettings& settings)
{
    return settings.database.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive);
}

QString settingsHelp()
{
    QString help = QStringLiteral("Uso: varsel-appserver [--config ARCHIVO] [--opción valor]...\n"
                                  "  --config            archivo de configuración (sección [varsel-appserver])\n");
    // The negative width aligns the names to the left in 17 columns; a longer one, such as
    // connection-idle-timeout, pushes its help text to the right.
    for (const Option& option : options())
        help += QStringLiteral("  --%1 %2\n").arg(option.name, -17).arg(option.help);
    return help;
}

} // namespace appserver
