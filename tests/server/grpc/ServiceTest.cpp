// varsel-appserver as a service manager and a load balancer see it: what it tells systemd
// (ready, alive, stopping), what the standard health service answers while the database
// answers and while it does not, how a stop drains, and what --check says.

#include "AppServerProcess.h"
#include "WireLogin.h"

#include "support/DeclaredSkip.h"
#include "support/server/DemoServerSuite.h"

#include "platform/net/WireFormat.h"

#include "appserver.grpc.pb.h"
#include "health.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using test_support::AppServerProcess;

namespace wire = varsel::appserver::v1;
namespace health = grpc::health::v1;

namespace {

constexpr auto kServing = health::HealthCheckResponse::SERVING;
constexpr auto kNotServing = health::HealthCheckResponse::NOT_SERVING;

// Creating a channel does not connect yet: an address nobody listens on shows up as the failed
// status of the first call, not here.
std::shared_ptr<grpc::Channel> channelTo(const QString& address)
{
    return grpc::CreateChannel(address.toStdString(), grpc::InsecureChannelCredentials());
}

// gRPC deadlines are points in time, not durations, so this is worked out afresh just before each
// call.
std::chrono::system_clock::time_point inSeconds(int seconds)
{
    return std::chrono::system_clock::now() + std::chrono::seconds(seconds);
}

// Asks once, without following changes. A failed call is recorded as a test failure, and the
// caller then gets the status of an empty response, which is not SERVING.
health::HealthCheckResponse::ServingStatus healthOf(const QString& address)
{
    grpc::ClientContext context;
    context.set_deadline(inSeconds(10));
    health::HealthCheckResponse response;
    const grpc::Status status = health::Health::NewStub(channelTo(address))->Check(&context, {}, &response);
    EXPECT_TRUE(status.ok()) << status.error_message();
    return response.status();
}

// Follows the Watch stream until it reports `wanted`; false when it ended first. Told,
// if asked, once the stream reported SERVING.
bool watchUntil(health::Health::Stub& stub, health::HealthCheckResponse::ServingStatus wanted,
                std::promise<void>* serving = nullptr)
{
    grpc::ClientContext context;
    // The deadline covers the whole stream, not each message. When it passes, Read returns false
    // and the function reports that the status never came.
    context.set_deadline(inSeconds(60));
    const auto reader = stub.Watch(&context, {});
    health::HealthCheckResponse response;
    while (reader->Read(&response)) {
        // Checked before the wanted status, so the promise is kept even when SERVING is what is
        // waited for. The pointer is cleared because a promise can be set only once; a second
        // SERVING would throw.
        if (serving && response.status() == kServing) {
            serving->set_value();
            serving = nullptr;
        }
        if (response.status() == wanted) {
            // A Watch stream stays open for further changes, so the client has to cancel it once
            // it has seen enough.
            context.TryCancel();
            return true;
        }
    }
    return false;
}

// Hands the status back without judging it, because one caller needs the login to succeed and
// another expects it to be refused.
grpc::Status login(const QString& address, const QString& credential, wire::LoginReply* reply)
{
    const wire::LoginRequest request = test_support::loginRequest(QStringLiteral("DEMO"), credential);
    grpc::ClientContext context;
    context.set_deadline(inSeconds(30));
    return wire::AppServer::NewStub(channelTo(address))->Login(&context, request, reply);
}

// A statement that would run for hours, ended by the statement limit the server was given.
std::future<grpc::Status> longStatement(const QString& address, const std::string& token)
{
    // launch::async starts the call at once on its own thread instead of when get() is called. The
    // address and token are captured by copy, because the caller's arguments may be gone while the
    // call still runs.
    return std::async(std::launch::async, [address, token] {
        grpc::ClientContext context;
        // Far longer than the statement limit of 3000 ms its caller gives the server, so that the
        // server ends the statement and not the client's deadline.
        context.set_deadline(inSeconds(120));
        context.AddMetadata("varsel-session", token);
        platform::ProviderRequest provider;
        // A join of six copies of one table without a condition grows with the sixth power of its
        // rows: 100 rows would already make 10^12 combinations.
        provider.commandText =
            QStringLiteral("select count(*) from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e, bi_emple f");
        wire::ProviderRequest request;
        platform::net::toWire(QStringLiteral("DtsPTemporal"), provider, &request);
        const auto reader = wire::AppServer::NewStub(channelTo(address))->GetRecords(&context, request);
        wire::PacketPage page;
        // The pages themselves do not matter, but the stream has to be read to its end before
        // Finish gives the final status.
        while (reader->Read(&page)) {
        }
        return reader->Finish();
    });
}

// The socket systemd hands a Type=notify service in NOTIFY_SOCKET, for as long as it lives.
class NotifySocket {
public:
    NotifySocket()
        : path_(folder_.filePath(QStringLiteral("notify")).toStdString())
        , socket_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and at most its size less one byte is copied, so the path stays
        // terminated.
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        // Bound before the server starts, so that its first message has somewhere to go. Messages
        // then wait in the socket until next() takes them.
        if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            throw std::runtime_error("no notification socket");
    }
    ~NotifySocket() { ::close(socket_); }
    const std::string& path() const { return path_; }

    // The next message within the time, or none.
    std::optional<std::string> next(int timeoutMs = 20000)
    {
        pollfd wait{socket_, POLLIN, 0};
        // Zero means the time ran out and a negative value an error; both give none. With a
        // timeout of 0 it returns at once, which the tests use to empty the queue.
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return std::nullopt;
        // A datagram socket keeps message borders: one recv takes exactly one notification, even
        // when several are waiting.
        char buffer[4096];
        const ssize_t length = ::recv(socket_, buffer, sizeof(buffer), 0);
        return length < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<std::size_t>(length)));
    }

private:
    // The order of these members matters: path_ is built from folder_ and so needs it to exist
    // first.
    QTemporaryDir folder_;
    std::string path_;
    int socket_;
};

// Sets an environment variable for the programs started while it lives.
class ScopedEnvironment {
public:
    // A child process copies the environment when it starts, so the variable need only live around
    // the start. The name is kept as a pointer and must outlive the object, as a string literal
    // does.
    ScopedEnvironment(const char* name, const std::string& value)
        : name_(name)
    {
        qputenv(name, QByteArray::fromStdString(value));
    }
    // Removes the variable rather than bringing back an earlier value, so that servers started
    // later do not report to this test's socket.
    ~ScopedEnvironment() { qunsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
};

// GoogleTest builds a new fixture object for each test, so every test gets an empty folder_ of its
// own, removed afterwards.
class Service : public test_support::DemoServerSuite {
protected:
    QTemporaryDir folder_;
};

// Plays the service manager: reads the server's notifications in the order they arrive, then
// freezes the process to show that the turns come from the running server, and finally stops it.
TEST_F(Service, TellsTheServiceManagerItIsReadyAliveAtEveryTurnAndStopping)
{
    NotifySocket manager;
    std::optional<AppServerProcess> network;
    {
        const ScopedEnvironment socket("NOTIFY_SOCKET", manager.path());
        // A turn every 100 ms: half the interval.
        const ScopedEnvironment watchdog("WATCHDOG_USEC", "200000");
        // The optional lets the process outlive this block, while both variables are gone again as
        // soon as it has started.
        network.emplace(server_->databasePath());
    }
    const std::optional<std::string> ready = manager.next();
    ASSERT_TRUE(ready);
    EXPECT_EQ(*ready, "READY=1\nSTATUS=escuchando en " + network->address().toStdString());
    for (int turn = 0; turn < 3; ++turn)
        EXPECT_EQ(manager.next(), std::optional<std::string>("WATCHDOG=1")) << "turn " << turn;

    // A stopped server misses its turns: the manager hears nothing until it goes on.
    network->suspend();
    // Turns sent before the suspension may still be queued; they are taken out first, or they
    // would pass for signs of life.
    while (manager.next(0)) {
    }
    // At a turn every 100 ms, 500 ms of silence is about five missed turns, enough to tell a
    // stopped server from a slow one.
    EXPECT_EQ(manager.next(500), std::nullopt);
    network->resume();
    EXPECT_EQ(manager.next(), std::optional<std::string>("WATCHDOG=1"));

    EXPECT_EQ(network->stop(SIGTERM), 0) << network->log().toStdString();
    std::optional<std::string> last;
    // Watchdog turns may have queued up before the stop, so only the last message is compared.
    // Nothing has to be waited for, since the process has already ended.
    while (const auto message = manager.next(0))
        last = message;
    EXPECT_EQ(last, std::optional<std::string>("STOPPING=1\nSTATUS=deteniendo"));
}

// On PostgreSQL: a statement as the owner of the test's own database.
void asOwner(const QString& setting, const QString& statement)
{
    // Only the database name is taken from the server's setting. The connection itself uses the
    // owner's keywords from VARSEL_TEST_POSTGRES, because the server's own role is the one whose
    // rights are changed.
    const QString database = QRegularExpression(QStringLiteral("dbname=(\\S+)")).match(setting).captured(1);
    QProcess psql;
    psql.start(QStringLiteral("psql"), {QString::fromLocal8Bit(qgetenv("VARSEL_TEST_POSTGRES")) + QStringLiteral(" dbname=") + database,
                                        QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), statement});
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    ASSERT_TRUE(psql.waitForFinished(60000));
    ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
}

// Takes away a right the server needs, waits for the health service to notice, gives it back and
// waits again. The log and the service manager's status line are checked on both changes.
TEST_F(Service, HealthIsServingOnlyWhileTheDatabaseServesTheServer)
{
    if (server_->engineCode() != QStringLiteral("PG"))
        KPSLISTA_SKIP_BECAUSE("the embedded file cannot be taken from a running server; the PostgreSQL run covers it");
    const QString setting = server_->backendSetting();
    NotifySocket manager;
    std::optional<AppServerProcess> started;
    {
        const ScopedEnvironment socket("NOTIFY_SOCKET", manager.path());
        // A short interval between health checks lets both changes show up well within the time
        // watchUntil allows.
        started.emplace(setting, QStringList{QStringLiteral("--health-interval"), QStringLiteral("1")});
    }
    AppServerProcess& network = *started;
    EXPECT_EQ(healthOf(network.address()), kServing);
    const std::string listening = "STATUS=escuchando en " + network.address().toStdString();
    EXPECT_EQ(manager.next(), "READY=1\n" + listening);

    // The credentials table, which every login reads, is taken from the server's role and given back.
    const auto stub = health::Health::NewStub(channelTo(network.address()));
    asOwner(setting, QStringLiteral("REVOKE SELECT ON sv_usuar FROM varsel_servidor"));
    const bool notServing = watchUntil(*stub, kNotServing);
    // Given back before anything is checked, so that a failed expectation does not leave the role
    // without its right.
    asOwner(setting, QStringLiteral("GRANT SELECT ON sv_usuar TO varsel_servidor"));
    EXPECT_TRUE(notServing) << network.log().toStdString();
    EXPECT_TRUE(network.log().contains(QStringLiteral("la base de datos no responde"))) << network.log().toStdString();
    // What `systemctl status` shows meanwhile.
    EXPECT_EQ(manager.next(), std::optional<std::string>("STATUS=fuera de servicio: la base de datos no responde"));
    // A new stream, which may begin with NOT_SERVING; watchUntil reads past it until the server
    // has recovered.
    EXPECT_TRUE(watchUntil(*stub, kServing)) << network.log().toStdString();
    EXPECT_TRUE(network.log().contains(QStringLiteral("la base de datos responde de nuevo"))) << network.log().toStdString();
    EXPECT_EQ(manager.next(), std::optional<std::string>(listening));
}

// Three things run at once: a long statement, a client that watches the health and then tries to
// log in, and the stop itself. The stop must turn the login away yet leave the statement to its
// own end.
TEST_F(Service, SigtermSaysNotServingTakesNoSessionAndLetsTheCallUnderWayFinish)
{
    // The call under way ends by its own limit, well within the grace period.
    AppServerProcess network(server_->databasePath(), {QStringLiteral("--statement-timeout"), QStringLiteral("3000"),
                                                     QStringLiteral("--shutdown-grace"), QStringLiteral("120")});
    const QString credential = server_->credential(QStringLiteral("DEMO"));
    wire::LoginReply session;
    const grpc::Status opened = login(network.address(), credential, &session);
    ASSERT_TRUE(opened.ok()) << opened.error_message() << network.log().toStdString();
    auto call = longStatement(network.address(), session.session_token());
    // Without this wait the signal could arrive before the statement had begun, and there would be
    // no call under way to protect.
    ASSERT_TRUE(network.waitForLog(QRegularExpression(QStringLiteral("GetRecords sesión \\S+: en curso"))));

    // What a load balancer sees while the server drains, and a new user then.
    const auto stub = health::Health::NewStub(channelTo(network.address()));
    std::promise<void> watching;
    // The lambda works on the test's locals by reference, so drained.get() has to come before they
    // go out of scope.
    auto drained = std::async(std::launch::async, [&] {
        const bool notServing = watchUntil(*stub, kNotServing, &watching);
        wire::LoginReply refused;
        // Sent as soon as NOT_SERVING is seen, while the long statement still holds the server in
        // its drain.
        const grpc::Status status = login(network.address(), credential, &refused);
        return std::make_pair(notServing, status.ok() || !refused.session_token().empty());
    });
    // The signal waits until the watcher has seen SERVING; otherwise the watch might open too late
    // to see the change.
    ASSERT_EQ(watching.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(network.stop(SIGTERM, 60000), 0) << network.log().toStdString();

    const auto [notServing, newSession] = drained.get();
    EXPECT_TRUE(notServing);
    // Refused by the server or by gRPC's own stop, depending on the connection it came on.
    EXPECT_FALSE(newSession);
    // One opening in the log is the session of the long statement; a second would mean that the
    // late login got in.
    EXPECT_EQ(network.log().count(QStringLiteral("abierta para DEMO")), 1) << network.log().toStdString();
    const grpc::Status finished = call.get();
    // Its own limit ended it, not the stop.
    EXPECT_EQ(QString::fromStdString(finished.error_message()),
              QStringLiteral("La sentencia superó el tiempo máximo de ejecución permitido (3000 ms)."));
}

// Runs --check on three databases, one ready, one missing and one without the tables, and compares
// the exit code and the finding for each.
TEST_F(Service, CheckSaysWhatItFoundAndExitsWithItsVerdict)
{
    const QString settings = folder_.filePath(QStringLiteral("appserver.conf"));
    const struct {
        const char* name;
        QString database;
        int exitCode;
        QString finding;
    } rows[] = {
        {"a ready database", QStringLiteral("sqlite:") + server_->databasePath(), 0,
         QStringLiteral("correcto: el esquema está completo")},
        {"a database that is not there", QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("ninguna.db")), 1,
         QStringLiteral("error: no se pudo usar la base de datos: No existe la base de datos")},
        {"a database without the schema", QStringLiteral("sqlite:") + folder_.filePath(QStringLiteral("vacia.db")), 1,
         QStringLiteral("(falta la tabla GN_EMPRE)")},
    };
    // An SQLite file with nothing of the suite in it.
    {
        // Made before the rows are run, though they already hold its path. The unrelated table
        // makes it a real SQLite file, so the check fails on the schema and not on opening it.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {folder_.filePath(QStringLiteral("vacia.db")), QStringLiteral("create table otra(x);")});
        ASSERT_TRUE(sqlite.waitForFinished());
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile file(settings);
        // The same file serves every row; Truncate drops the previous row's text, which might be
        // longer.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("; as the package installs it, but for the database\n[varsel-appserver]\ndatabase = %1\n")
                       .arg(row.database)
                       .toUtf8());
        // Closing flushes the text to disk before the other process reads it.
        file.close();
        QProcess check;
        check.start(AppServerProcess::program(), {QStringLiteral("--check"), QStringLiteral("--config"), settings});
        ASSERT_TRUE(check.waitForFinished(60000));
        const QString output = QString::fromUtf8(check.readAllStandardOutput());
        EXPECT_EQ(check.exitCode(), row.exitCode) << output.toStdString();
        EXPECT_TRUE(output.contains(row.finding)) << output.toStdString();
        // Expected in the failing rows too: the settings were read well, and only the database is
        // at fault.
        EXPECT_TRUE(output.contains(QStringLiteral("correcto: configuración leída"))) << output.toStdString();
    }
}

// What --check prints and exits with for these settings.
std::pair<int, QString> check(const QStringList& arguments)
{
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    QProcess program;
    program.start(AppServerProcess::program(), QStringList{QStringLiteral("--check")} + arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput())};
}

// Breaks one thing at a time in a database that is otherwise ready, and expects --check to name
// exactly that.
TEST_F(Service, CheckFindsWhatThePostgresDatabaseLacksForTheServer)
{
    if (server_->engineCode() != QStringLiteral("PG"))
        KPSLISTA_SKIP_BECAUSE("roles, privileges and row security are PostgreSQL's; the PostgreSQL run covers them");
    const QString setting = server_->backendSetting();
    const QStringList arguments{QStringLiteral("--database"), setting};
    {
        // The untouched database has to pass first, so that a later finding can only come from the
        // row's damage.
        const auto [exitCode, output] = check(arguments);
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("error:"))) << output.toStdString();
    }
    // Each repair undoes its own damage, so the rows do not depend on their order.
    const struct {
        const char* name;
        QString damage;
        QString repair;
        QString finding;
    } rows[] = {
        {"a company table without row security", QStringLiteral("ALTER TABLE bi_emple DISABLE ROW LEVEL SECURITY"),
         QStringLiteral("ALTER TABLE bi_emple ENABLE ROW LEVEL SECURITY"),
         QStringLiteral("error: la base de datos no está lista: la tabla BI_EMPLE no tiene la seguridad de filas activa")},
        {"the readers' role reading the credentials", QStringLiteral("GRANT SELECT ON sv_usuar TO varsel_lectura"),
         QStringLiteral("REVOKE SELECT ON sv_usuar FROM varsel_lectura"),
         QStringLiteral("error: la base de datos no está lista: el rol varsel_lectura no debe poder leer la tabla SV_USUAR")},
        {"the server's role not reading them", QStringLiteral("REVOKE SELECT ON sv_param FROM varsel_servidor"),
         QStringLiteral("GRANT SELECT ON sv_param TO varsel_servidor"),
         QStringLiteral("error: la base de datos no está lista: el rol varsel_servidor no tiene SELECT sobre SV_PARAM")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        asOwner(setting, row.damage);
        const auto [exitCode, output] = check(arguments);
        // Repaired before the result is judged, so that the next row starts from a ready database
        // whatever this one shows.
        asOwner(setting, row.repair);
        EXPECT_EQ(exitCode, 1) << output.toStdString();
        EXPECT_TRUE(output.contains(row.finding)) << output.toStdString();
    }
}

// The settings file the package installs documents every option with its default, and the
// server reads it as it stands.
TEST_F(Service, ThePackagedSettingsNameEveryOptionWithItsDefault)
{
    // The option list comes from the program's own --help, so an option added there without a line
    // in the settings file fails here.
    QFile file(QStringLiteral(KPSLISTA_PACKAGED_SETTINGS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(file.readAll());
    QProcess help;
    help.start(AppServerProcess::program(), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    // "  --name  what it is (default)"; the settings file itself is not a setting.
    const QRegularExpression option(QStringLiteral("^  --(\\S+)\\s+(.*)$"), QRegularExpression::MultilineOption);
    // Takes a default only from the end of the description and only if it is made of digits, dots
    // and colons: "(30)" gives 30, while "(none)" gives an empty value.
    const QRegularExpression defaultValue(QStringLiteral("\\(([0-9.:]+)\\)$"));
    for (auto match = option.globalMatch(QString::fromUtf8(help.readAllStandardOutput())); match.hasNext();) {
        const auto found = match.next();
        const QString name = found.captured(1);
        if (name == QStringLiteral("config"))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QString value = defaultValue.match(found.captured(2)).captured(1);
        // The line breaks on both sides demand the whole line: for a default of 30, ";name = 300"
        // does not match.
        const QString commented = QStringLiteral("\n;%1 = %2\n").arg(name, value);
        const bool set = settings.contains(QStringLiteral("\n%1 = ").arg(name));
        // A setting in force passes with any value. Otherwise an option without a default needs
        // just its commented name, and one with a default needs the commented line with that very
        // value.
        EXPECT_TRUE(set || (value.isEmpty() ? settings.contains(QStringLiteral(";%1 = ").arg(name)) : settings.contains(commented)))
            << "expected " << commented.trimmed().toStdString();
    }
    // Read as the server reads it: with its database named otherwise, --check gets past the file.
    QProcess check;
    check.start(AppServerProcess::program(),
                {QStringLiteral("--check"), QStringLiteral("--config"), file.fileName(), QStringLiteral("--database"),
                 QStringLiteral("sqlite:") + server_->databasePath()});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
}

} // namespace
