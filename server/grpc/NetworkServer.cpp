#include "grpc/NetworkServer.h"

#include "embedded/SqliteBackend.h"
#include "grpc/Acceptor.h"
#include "grpc/AppServerService.h"
#include "grpc/DatabaseProbe.h"
#include "grpc/ServerLog.h"
#include "grpc/ServiceManager.h"
#include "grpc/SessionTable.h"
#include "platform/errors/errors.h"
#include "session/AppliedChanges.h"

#include "health.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/health_check_service_interface.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/server_posix.h>

#include <QFile>

#include <condition_variable>
#include <functional>
#include <thread>

#include <malloc.h>

namespace appserver {

namespace {

std::string readPem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("No se pudo leer %1: %2").arg(path, file.errorString()));
    return file.readAll().toStdString();
}

std::shared_ptr<grpc::ServerCredentials> credentialsOf(const ServerSettings& settings)
{
    if (settings.tlsCertificate.isEmpty())
        return grpc::InsecureServerCredentials();
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({readPem(settings.tlsKey), readPem(settings.tlsCertificate)});
    return grpc::SslServerCredentials(tls);
}

// How long a new connection may take to say its first HTTP/2 words (or finish TLS).
constexpr int kHandshakeSeconds = 5;

// Threads of the sync server that wait for calls: its pollers and some to spare.
constexpr int kPollerThreads = 4;

// The host part of a listening address: all before the last colon.
QString hostOf(const QString& listen) { return listen.left(listen.lastIndexOf(u':')); }

// Descriptors kept free of connections: the server's own (gRPC's wake-ups, the log, the
// database) and, for every session, its database connection with its journal files.
int reservedDescriptors(const ServerSettings& settings) { return 64 + 3 * settings.maxSessions; }

SessionLimits sessionLimitsOf(const ServerSettings& settings)
{
    return {settings.maxSessions, settings.sessionsPerUser, std::chrono::seconds(settings.idleSeconds)};
}

// On PostgreSQL the sessions are kept in the database, for every server on it; the
// embedded database serves one server, which keeps them in memory.
std::unique_ptr<SessionRegister> registerOn(const std::shared_ptr<server::Backend>& backend)
{
    if (backend->engineCode() != QStringLiteral("PG"))
        return nullptr;
    return std::make_unique<SessionRegister>(backend);
}

// Keys of stored applies are kept this long: far longer than any client goes on retrying.
constexpr qint64 kAppliedKeySeconds = 24 * 3600;

// The empty name is the health of the whole server, as probes and load balancers ask it.
const std::string kWholeServer;

// How long the server's own health call may take before the server counts as stuck.
constexpr auto kOwnCallTime = std::chrono::seconds(10);

} // namespace

struct NetworkServer::Private {
    explicit Private(const ServerSettings& settings)
        : acceptor(settings.listen, reservedDescriptors(settings))
        , backend(server::openBackend(settings.database, settings.limits, settings.replica))
        , sessions(sessionLimitsOf(settings), registerOn(backend),
                   [this] { return std::make_unique<server::ServerSession>(backend); })
        , grace(settings.graceSeconds)
        , service(backend, sessions, std::chrono::seconds(settings.callSeconds), settings.maxSessions, settings.threads,
                  [this](const std::string& peer) { return acceptor.peerName(peer); }, settings.answersBytes)
        , sweepEvery(std::chrono::seconds(std::clamp(settings.idleSeconds / 4, 1, 60)))
        , probeEvery(settings.healthSeconds)
    {
    }

    // `work` every period until the stop, on the calling thread, without the lock.
    void repeat(std::chrono::seconds period, const std::function<void()>& work)
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            stopped.wait_for(lock, period);
            if (stopping)
                break;
            lock.unlock();
            work();
            lock.lock();
        }
    }

    // On a thread of its own, so that a database that takes long to answer never holds up
    // the serving loop, which only the server's own state may.
    void probe()
    {
        const QString problem = databaseProblem(*backend);
        const bool answers = problem.isEmpty();
        const std::lock_guard lock(mutex);
        if (databaseAnswers != answers) {
            logLine(answers ? QStringLiteral("la base de datos responde de nuevo: en servicio")
                            : QStringLiteral("la base de datos no responde, fuera de servicio: ") + problem);
            // What `systemctl status` shows beside the unit.
            service_manager::notifyStatus(answers ? QStringLiteral("escuchando en %1").arg(address)
                                                  : QStringLiteral("fuera de servicio: la base de datos no responde"));
            databaseAnswers = answers;
        }
        // Past the start of a stop the health service says NOT_SERVING, whatever the database does.
        if (!stopping)
            server->GetHealthCheckService()->SetServingStatus(kWholeServer, answers);
    }

    void sweep()
    {
        // A database out of reach for a moment must not end the sweeps.
        try {
            if (const int closed = sessions.closeIdle(); closed > 0)
                logLine(QStringLiteral("%1 sesiones inactivas cerradas (%2 abiertas)").arg(closed).arg(sessions.size()));
            server::applied::forgetOlderThan(*backend, kAppliedKeySeconds);
        } catch (const platform::Exception& error) {
            logLine(QStringLiteral("limpieza de sesiones pendiente: ") + error.message());
        }
    }

    Acceptor acceptor;
    std::shared_ptr<server::Backend> backend;
    SessionTable sessions;
    std::chrono::seconds grace;
    AppServerService service;
    bool databaseAnswers = true;
    std::chrono::seconds sweepEvery;
    std::chrono::seconds probeEvery;
    std::unique_ptr<grpc::Server> server;
    QString address;
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread sweeper;
    std::thread prober;
};

NetworkServer::NetworkServer(const ServerSettings& settings)
    : d(std::make_unique<Private>(settings))
{
    // The database is reached before anything listens: a server that cannot reach it
    // never says it is ready.
    if (const QString problem = databaseProblem(*d->backend); !problem.isEmpty())
        throw platform::Exception(QStringLiteral("La base de datos no responde: %1").arg(problem));
    grpc::EnableDefaultHealthCheckService(true);
    grpc::ServerBuilder builder;
    const QString address = hostOf(settings.listen) + u':' + QString::number(d->acceptor.port());
    // gRPC hands a connection accepted elsewhere to plain HTTP/2 only: over TLS it listens
    // itself, on the port just found free, and never shares it.
    const bool tls = !settings.tlsCertificate.isEmpty();
    int port = d->acceptor.port();
    if (tls) {
        d->acceptor.release();
        builder.AddListeningPort(address.toStdString(), credentialsOf(settings), &port);
        builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    }
    builder.RegisterService(&d->service);
    builder.SetMaxReceiveMessageSize(settings.maxMessageBytes);
    // The sync server holds a thread for every call under way, also one that waits for a
    // worker (AppServerService), and refuses a call it has no thread for instead of letting
    // it wait: so there are threads for the call of every session, for as many logins as
    // there are workers, and for the ones that poll for calls.
    grpc::ResourceQuota quota("varsel-appserver");
    quota.SetMaxThreads(settings.maxSessions + settings.threads + kPollerThreads);
    builder.SetResourceQuota(quota);
    // A connection without a call goes after a while: its session stays, and the client
    // connects again for its next call. One that has not finished its handshake (TLS and
    // HTTP/2's first frames) in a few seconds goes sooner.
    builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, settings.connectionIdleSeconds * 1000);
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, kHandshakeSeconds * 1000);
    // A client works one call at a time per session; a few more streams are plenty.
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, 16);
    d->server = builder.BuildAndStart();
    if (!d->server || port == 0)
        throw platform::Exception(QStringLiteral("No se pudo escuchar en %1.").arg(settings.listen));
    d->address = address;
    d->server->GetHealthCheckService()->SetServingStatus(kWholeServer, true);
    if (!tls)
        d->acceptor.start([server = d->server.get()](int connection) { grpc::AddInsecureChannelFromFd(server, connection); });
    // Hand-over: the sweeper reads the session table, which has a mutex of its own, and
    // waits on `stopped` under `mutex` for the stop that the destructor signals before it
    // joins the thread.
    d->sweeper = std::thread([this] { d->repeat(d->sweepEvery, [this] { d->sweep(); }); });
    // Hand-over: what the prober shares, `databaseAnswers`, `stopping` and the health
    // status, it reads and writes only under `mutex`, as the stop does; it asks the
    // backend as the calls do, from a thread that is not theirs.
    d->prober = std::thread([this] { d->repeat(d->probeEvery, [this] { d->probe(); }); });
    logLine(QStringLiteral("escuchando en %1%2 con %3").arg(d->address,
                                                             tls ? QStringLiteral(" (TLS)") : QString(),
                                                             settings.database.section(u':', 0, 0)));
    if (servesEmbeddedDatabase(settings))
        logLine(QStringLiteral("aviso: la base de datos incorporada no separa las empresas: cada usuario con una "
                               "sesión lee los datos de todas; para varios usuarios use PostgreSQL."));
}

NetworkServer::~NetworkServer() { shutdown(); }

QString NetworkServer::address() const { return d->address; }

bool NetworkServer::watch()
{
    // The same path a probe's call takes: the server's queues and threads, not this one.
    const auto health = grpc::health::v1::Health::NewStub(d->server->InProcessChannel(grpc::ChannelArguments()));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + kOwnCallTime);
    grpc::health::v1::HealthCheckRequest request;
    grpc::health::v1::HealthCheckResponse response;
    return health->Check(&context, request, &response).ok();
}

void NetworkServer::shutdown()
{
    {
        const std::lock_guard lock(d->mutex);
        if (d->stopping)
            return;
        d->stopping = true;
        d->server->GetHealthCheckService()->SetServingStatus(kWholeServer, false);
    }
    d->service.stopTakingSessions();
    d->stopped.notify_all();
    d->acceptor.stop();
    // Calls under way get the grace period to finish; then they are cancelled, which stops
    // their statements, so that a stop never waits for a statement's own time limit.
    d->server->Shutdown(std::chrono::system_clock::now() + d->grace);
    d->server->Wait();
    d->sweeper.join();
    d->prober.join();
    logLine(QStringLiteral("detenido; %1 sesiones cerradas").arg(d->sessions.held()));
}

} // namespace appserver
