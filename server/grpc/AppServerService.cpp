#include "grpc/AppServerService.h"

#include "grpc/ServerLog.h"
#include "platform/errors/errors.h"
#include "platform/net/WireFormat.h"
#include "session/CallScope.h"

#include <QElapsedTimer>

#include <algorithm>
#include <thread>

#include <malloc.h>

namespace appserver {

namespace {

using platform::net::failureOf;
using platform::net::fromWire;
using platform::net::toWire;
using platform::net::toWireText;

// The metadata entry the client sends its token in.
constexpr const char* kSessionMetadata = "varsel-session";
// A login request holds a user, a credential and a few short texts; a larger one is refused
// before a value of it is built.
constexpr std::size_t kMaxLoginBytes = 16 * 1024;
// How long a login waits for its turn to have its credential checked.
constexpr auto kCheckWait = std::chrono::seconds(5);
// Logins of one computer checked or waiting at a time.
constexpr int kLoginsPerHost = 4;
// An answer this large leaves its memory to the system once its call is over: freed
// memory that stays in an arena of the allocator would otherwise count against the
// machine long after the call.
constexpr qint64 kTrimAfterBytes = 8LL * 1024 * 1024;
// Pages of a result are cut near this size: small enough for the client to decode one
// while the next arrives, large enough that a page costs little besides its cells.
constexpr std::size_t kPageBytes = 256 * 1024;

grpc::Status failed(grpc::StatusCode code, const platform::Exception& error)
{
    return grpc::Status(code, error.message().toStdString(), failureOf(error).SerializeAsString());
}

// The core's errors become failures of their class; anything else is a fault of the
// server, whose text stays in the log.
// A database out of reach is a server that cannot answer now: the client may ask another.
// `what` is read once the work is done, which may name the call better by then.
template <class Work>
grpc::Status guarded(const QString& peer, const QString& what, Work&& work)
{
    QElapsedTimer clock;
    clock.start();
    grpc::Status status;
    QString outcome;
    try {
        status = work();
        outcome = status.ok() ? QStringLiteral("ok") : QString::fromStdString(status.error_message());
    } catch (const server::DatabaseUnavailable& error) {
        status = failed(grpc::StatusCode::UNAVAILABLE, error);
        outcome = error.message();
    } catch (const platform::Exception& error) {
        status = failed(grpc::StatusCode::UNKNOWN, error);
        outcome = error.className();
    } catch (const std::exception& error) {
        status = grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor de aplicaciones.");
        outcome = QStringLiteral("fallo interno: ") + QString::fromUtf8(error.what());
    }
    logSoon(QStringLiteral("%1 %2 %3 ms: %4").arg(peer, what).arg(clock.elapsed()).arg(outcome));
    return status;
}

// The user code a login request names: the second element of its first argument.
QString claimedUser(const std::vector<platform::Variant>& arguments)
{
    if (arguments.empty() || !arguments[0].isArray() || arguments[0].toArray().count() < 2)
        return QString();
    return arguments[0].toArray().at(1).toStringOrEmpty().left(40);
}

// The address of a peer without its port: "ipv4:127.0.0.1:5000" is "ipv4:127.0.0.1".
QString hostOf(const QString& peer) { return peer.left(peer.lastIndexOf(u':')); }

std::string_view tokenOf(const grpc::ServerContext* context)
{
    const auto& metadata = context->client_metadata();
    const auto found = metadata.find(kSessionMetadata);
    return found == metadata.end() ? std::string_view() : std::string_view(found->second.data(), found->second.size());
}

} // namespace

AppServerService::AppServerService(std::shared_ptr<server::Backend> backend, SessionTable& sessions,
                                   std::chrono::seconds callTime, int maxSessions, int workers, PeerName peerName,
                                   qint64 answersBytes)
    : backend_(std::move(backend))
    , sessions_(sessions)
    , callTime_(callTime)
    , maxSessions_(maxSessions)
    , workers_(std::clamp(workers, 1, kMaxWorkers))
    , peerName_(std::move(peerName))
    , answers_(answersBytes)
    // A few hashes at once keep the logins' memory to a few of their blocks and leave the
    // processors to the calls.
    , checks_(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 2, 4), kLoginsPerHost)
{
    // Login is the contract's first method; its handler reads the request as bytes.
    MarkMethodStreamed(0, new grpc::internal::StreamedUnaryHandler<grpc::ByteBuffer, wire::LoginReply>(
                              [this](grpc::ServerContext* context, LoginStream* stream) { return login(context, stream); }));
}

std::chrono::system_clock::time_point AppServerService::limitOf(const grpc::ServerContext* context) const
{
    return std::min(context->deadline(), std::chrono::system_clock::now() + callTime_);
}

AppServerService::Turn AppServerService::takeTurn(std::chrono::system_clock::time_point limit)
{
    return Turn(workers_.try_acquire_until(limit) ? &workers_ : nullptr);
}

namespace {

std::chrono::steady_clock::time_point steadyOf(std::chrono::system_clock::time_point limit)
{
    const auto now = std::chrono::system_clock::now();
    if (limit <= now)
        return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit - now);
}

// Once a call that read a large answer is over, refused or not, what the answer held goes
// back to the system.
class GiveMemoryBack {
public:
    explicit GiveMemoryBack(const server::CallScope& call) : call_(call) {}
    ~GiveMemoryBack()
    {
        if (call_.answerBytes() >= kTrimAfterBytes)
            malloc_trim(0);
    }
    GiveMemoryBack(const GiveMemoryBack&) = delete;
    GiveMemoryBack& operator=(const GiveMemoryBack&) = delete;

private:
    const server::CallScope& call_;
};

// A login's attempt from the throttle's reservation to its outcome; one left without an
// outcome (the call failed on the way) is a failure.
class AttemptUnderWay {
public:
    AttemptUnderWay(LoginThrottle& throttle, QString user, QString host)
        : throttle_(throttle), user_(std::move(user)), host_(std::move(host))
    {
    }
    ~AttemptUnderWay()
    {
        if (!ended_)
            throttle_.failed(user_, host_, LoginThrottle::Clock::now());
    }
    AttemptUnderWay(const AttemptUnderWay&) = delete;
    AttemptUnderWay& operator=(const AttemptUnderWay&) = delete;

    int failed()
    {
        ended_ = true;
        return throttle_.failed(user_, host_, LoginThrottle::Clock::now());
    }
    void succeeded()
    {
        ended_ = true;
        throttle_.succeeded(user_, host_);
    }

private:
    LoginThrottle& throttle_;
    QString user_;
    QString host_;
    bool ended_ = false;
};

grpc::Status busyServer()
{
    return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "El servidor de aplicaciones sigue ocupado con otras llamadas.");
}

} // namespace

template <class Work>
grpc::Status AppServerService::inSession(grpc::ServerContext* context, const char* method, Work&& work)
{
    const QString peer = peerOf(context);
    QString what = QLatin1String(method);
    return guarded(peer, what, [&] {
        const std::shared_ptr<SessionTable::Slot> slot = sessions_.find(tokenOf(context));
        if (!slot)
            return failed(grpc::StatusCode::UNAUTHENTICATED,
                          platform::EOleError(
                              QStringLiteral("No hay una sesión iniciada en el servidor: inicie sesión primero.")));
        what += QStringLiteral(" sesión ") + slot->id;
        // A session serves one call at a time; the next waits no longer than its deadline,
        // first for the session, then for a worker. Hand-over: the session moves between
        // gRPC's threads only under its `busy` lock, so each call sees what the last one
        // left, and the workers' semaphore only counts.
        const auto limit = limitOf(context);
        std::unique_lock turn(slot->busy, std::defer_lock);
        if (!turn.try_lock_until(limit))
            return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "La sesión sigue ocupada con otra llamada.");
        const Turn worker = takeTurn(limit);
        if (!worker)
            return busyServer();
        // A call that never ends (a server killed or stalled under it) shows in the log
        // by its start.
        logSoon(QStringLiteral("%1 %2: en curso").arg(peer, what));
        slot->touch();
        if (const int company = slot->company; company != slot->session->company())
            slot->session->followCompany(company);
        // A client that gives up, the call's deadline, or the server's shutdown stops the
        // statement under way.
        const server::CallScope call([context] { return context->IsCancelled(); }, steadyOf(limit), &answers_);
        const GiveMemoryBack giveBack(call);
        const grpc::Status status = work(*slot->session);
        slot->touch();
        return status;
    });
}

void AppServerService::stopTakingSessions() { draining_ = true; }

grpc::Status AppServerService::drainingServer()
{
    return failed(grpc::StatusCode::UNAVAILABLE,
                  platform::EOleError(QStringLiteral("El servidor de aplicaciones se está deteniendo: no abre sesiones nuevas.")));
}

grpc::Status AppServerService::login(grpc::ServerContext* context, LoginStream* stream)
{
    const QString peer = peerOf(context);
    if (draining_)
        return drainingServer();
    wire::LoginReply reply;
    const grpc::Status status = guarded(peer, QStringLiteral("ProgramLogin"), [&] {
        grpc::ByteBuffer bytes;
        if (!stream->Read(&bytes))
            return grpc::Status(grpc::StatusCode::CANCELLED, "El cliente abandonó la llamada.");
        if (bytes.Length() > kMaxLoginBytes)
            return failed(grpc::StatusCode::INVALID_ARGUMENT,
                          platform::EOleError(QStringLiteral("La solicitud es demasiado grande para un inicio de sesión.")));
        wire::LoginRequest request;
        if (grpc::Status parsed = grpc::SerializationTraits<wire::LoginRequest>::Deserialize(&bytes, &request); !parsed.ok())
            return parsed;
        return programLogin(peer, context, request, &reply);
    });
    // A client gone before the answer just does not get it.
    if (status.ok())
        stream->Write(reply);
    return status;
}

grpc::Status AppServerService::programLogin(const QString& peer, grpc::ServerContext* context,
                                            const wire::LoginRequest& request, wire::LoginReply* reply)
{
    std::vector<platform::Variant> arguments = fromWire(request.arguments());
    const QString claimed = claimedUser(arguments);
    const QString host = hostOf(peer);
    // Turned away before its credential is checked: a login a client gave up on, one
    // too soon after failures, one beyond the logins being checked.
    if (context->IsCancelled())
        return grpc::Status(grpc::StatusCode::CANCELLED, "El cliente abandonó la llamada.");
    const auto limit = limitOf(context);
    const std::unique_ptr<CredentialChecks::Turn> check =
        checks_.take(host, std::min(steadyOf(limit), std::chrono::steady_clock::now() + kCheckWait));
    if (!check) {
        logLine(QStringLiteral("%1 inicio de sesión de %2 no atendido: hay demasiados en curso (%3 esperan turno)")
                    .arg(peer, claimed)
                    .arg(checks_.waiting()));
        return failed(grpc::StatusCode::UNKNOWN,
                      platform::EOleError(QStringLiteral("Demasiados inicios de sesión a la vez: vuelva a intentarlo "
                                                         "dentro de 1 segundos.")));
    }
    if (const auto wait = throttle_.attempt(claimed, host, LoginThrottle::Clock::now());
        wait > LoginThrottle::Clock::duration::zero()) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
        logLine(QStringLiteral("%1 inicio de sesión de %2 no atendido: faltan %3 s tras los fallos anteriores")
                    .arg(peer, claimed)
                    .arg(seconds));
        return failed(grpc::StatusCode::UNKNOWN,
                      platform::EOleError(QStringLiteral("Demasiados inicios de sesión fallidos: vuelva a intentarlo "
                                                         "dentro de %1 segundos.")
                                              .arg(seconds)));
    }
    // Under way from here: an attempt that does not end well counts as failed.
    AttemptUnderWay underWay(throttle_, claimed, host);
    // A throttled attempt is turned away before it takes a worker.
    const Turn worker = takeTurn(limit);
    if (!worker)
        return busyServer();
    auto session = std::make_unique<server::ServerSession>(backend_);
    platform::Variant result;
    {
        const server::CallScope call([context] { return context->IsCancelled(); }, steadyOf(limit));
        result = session->invoke(QStringLiteral("ProgramLogin"), arguments);
    }
    // The request, with its credential, is not sent back: only what the login answers.
    if (!arguments.empty())
        arguments.front() = platform::Variant();
    toWire(result, reply->mutable_call()->mutable_result());
    toWire(arguments, reply->mutable_call()->mutable_arguments());
    const qint32 code = result.toInt();
    if ((code != 0 && code != 2) || !session->loggedIn()) {
        logLine(QStringLiteral("%1 inicio de sesión de %2 rechazado (%3), %4 seguidos")
                    .arg(peer, claimed)
                    .arg(code)
                    .arg(underWay.failed()));
        return grpc::Status::OK;
    }
    const QString user = session->user();
    underWay.succeeded();
    // Nobody would ever use a session opened for a client that is gone.
    if (context->IsCancelled()) {
        logLine(QStringLiteral("%1 inicio de sesión de %2 no abierto: el cliente abandonó la llamada").arg(peer, user));
        return grpc::Status(grpc::StatusCode::CANCELLED, "El cliente abandonó la llamada.");
    }
    // A login that began before the drain opens no session after it.
    if (draining_)
        return drainingServer();
    QString id;
    const std::optional<std::string> token = sessions_.admit(std::move(session), &id);
    if (!token) {
        return failed(grpc::StatusCode::RESOURCE_EXHAUSTED,
                      platform::EOleError(QStringLiteral("El servidor de aplicaciones no admite más sesiones (máximo %1).")
                                              .arg(maxSessions_)));
    }
    reply->set_session_token(*token);
    logLine(QStringLiteral("%1 sesión %2 abierta para %3 (%4 abiertas)").arg(peer, id, user).arg(sessions_.size()));
    return grpc::Status::OK;
}

grpc::Status AppServerService::Logout(grpc::ServerContext* context, const wire::LogoutRequest*, wire::LogoutReply*)
{
    return inSession(context, "Logout", [&](server::ServerSession&) {
        sessions_.remove(tokenOf(context));
        return grpc::Status::OK;
    });
}

grpc::Status AppServerService::Invoke(grpc::ServerContext* context, const wire::InvokeRequest* request,
                                      wire::InvokeReply* reply)
{
    return inSession(context, "Invoke", [&](server::ServerSession& session) {
        const QString method = platform::net::fromWireText(request->method());
        // A second login on a session would change whose it is: logins go through Login.
        if (method.compare(QStringLiteral("ProgramLogin"), Qt::CaseInsensitive) == 0)
            throw platform::EOleError(QStringLiteral("ProgramLogin abre una sesión nueva: no se llama dentro de otra."));
        std::vector<platform::Variant> arguments = fromWire(request->arguments());
        const int company = session.company();
        const platform::Variant result = session.invoke(method, arguments);
        if (session.company() != company)
            sessions_.companyChosen(tokenOf(context), session.company());
        toWire(result, reply->mutable_result());
        toWire(arguments, reply->mutable_arguments());
        return grpc::Status::OK;
    });
}

grpc::Status AppServerService::GetRecords(grpc::ServerContext* context, const wire::ProviderRequest* request,
                                          grpc::ServerWriter<wire::PacketPage>* writer)
{
    return inSession(context, "GetRecords", [&](server::ServerSession& session) {
        const platform::DataPacket packet =
            session.getRecords(platform::net::fromWireText(request->provider()), fromWire(*request));
        platform::net::PacketPager pager(packet, kPageBytes);
        wire::PacketPage page;
        while (!pager.atEnd()) {
            if (context->IsCancelled())
                return grpc::Status(grpc::StatusCode::CANCELLED, "El cliente abandonó la llamada.");
            pager.nextPage(&page);
            if (!writer->Write(page))
                return grpc::Status(grpc::StatusCode::CANCELLED, "El cliente dejó de leer los datos.");
        }
        return grpc::Status::OK;
    });
}

grpc::Status AppServerService::Execute(grpc::ServerContext* context, const wire::ProviderRequest* request,
                                       wire::ExecuteReply* reply)
{
    return inSession(context, "Execute", [&](server::ServerSession& session) {
        reply->set_rows_affected(session.execute(platform::net::fromWireText(request->provider()), fromWire(*request)));
        return grpc::Status::OK;
    });
}

grpc::Status AppServerService::ApplyUpdates(grpc::ServerContext* context, const wire::ApplyRequest* request,
                                            wire::ApplyReply* reply)
{
    return inSession(context, "ApplyUpdates", [&](server::ServerSession& session) {
        const platform::ApplyResult result =
            session.applyUpdatesOnce(platform::net::fromWireText(request->provider()), fromWire(*request),
                                     request->max_errors(), QString::fromStdString(request->apply_key()));
        toWire(result, reply);
        return grpc::Status::OK;
    });
}

} // namespace appserver
