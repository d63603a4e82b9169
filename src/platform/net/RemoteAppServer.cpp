#include "platform/net/RemoteAppServer.h"

#include "platform/errors/errors.h"
#include "platform/net/WireFormat.h"

#include "appserver.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::net {

namespace {

// The metadata entry that carries the session token; the server reads the same name.
constexpr const char* kSessionMetadata = "varsel-session";
// Pages of a large result come in messages of about a megabyte; one row may still be
// larger (an attached file), up to this.
constexpr int kMaxReceiveBytes = 64 * 1024 * 1024;

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

[[noreturn]] void badAddress(const QString& address)
{
    throw EOleError(QStringLiteral("Dirección de servidor de aplicaciones no válida: %1").arg(address));
}

// "host", "host:port", "[v6]:port" or a bare IPv6 address, as a gRPC target.
std::string targetOf(const QString& address)
{
    // Worked cases: an empty address gives localhost:7450, srv:8000 stays as it is, ::1 gives
    // [::1]:7450 and [::1]:8000 keeps its port. A single colon separates a port; several without
    // brackets are taken as an IPv6 address, which needs brackets before a port can follow.
    QString host = address.trimmed();
    QString port;
    bool bracketed = false;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            badAddress(address);
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            badAddress(address);
        port = rest.mid(1);
        host = host.mid(1, close - 1);
        bracketed = true;
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    } else if (host.contains(u':')) {
        bracketed = true;
    }
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    // The percent sign admits an IPv6 zone such as fe80::1%eth0; a space or a slash in the host is
    // refused here.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._:%-]+$"));
    if (!hostName.match(host).hasMatch() || (!bracketed && host.contains(u':')))
        badAddress(address);
    int portNumber = kDefaultPort;
    if (!port.isNull()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber < 1 || portNumber > 65535)
            badAddress(address);
    }
    const QString target = (bracketed ? u'[' + host + u']' : host) + u':' + QString::number(portNumber);
    return target.toStdString();
}

std::chrono::system_clock::time_point after(int milliseconds)
{
    return std::chrono::system_clock::now() + std::chrono::milliseconds(milliseconds);
}

// The servers a workstation names, in its order of preference: "host1:7450,host2:7450".
QStringList addressesOf(const QString& addresses)
{
    QStringList list;
    for (const QString& address : addresses.split(u',', Qt::SkipEmptyParts)) {
        if (!address.trimmed().isEmpty())
            list.append(address.trimmed());
    }
    if (list.isEmpty())
        list.append(addresses.trimmed());
    return list;
}

std::shared_ptr<grpc::ChannelCredentials> credentialsOf(const ClientOptions& options)
{
    if (options.trustedCertificates.isEmpty())
        return grpc::InsecureChannelCredentials();
    QFile file(options.trustedCertificates);
    if (!file.open(QIODevice::ReadOnly))
        throw EOleError(
            QStringLiteral("No se pudo leer el certificado %1: %2").arg(options.trustedCertificates, file.errorString()));
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = file.readAll().toStdString();
    return grpc::SslCredentials(tls);
}

// Waits up to the connect deadline for the channel to be ready; a refused connection or
// handshake fails at once.
bool becomesReady(grpc::Channel& channel, int connectMilliseconds)
{
    const auto deadline = after(connectMilliseconds);
    for (grpc_connectivity_state state = channel.GetState(true); state != GRPC_CHANNEL_READY;
         state = channel.GetState(true)) {
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN
            || !channel.WaitForStateChange(state, deadline))
            return false;
    }
    return true;
}

// One server of the list and the connection to it.
struct Endpoint {
    QString address;
    std::string target;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<wire::AppServer::Stub> stub;
};

// What a call may do when its server stops answering. A reading call, a login and an apply
// under its key are sent again to the next server until one answers (the same session is
// good on every server of the database); any other change is sent only over a connection
// that works, and when that breaks under it, whether it was done cannot be known: the user
// is told so.
enum class OnLoss { AskAnother, Report };

// The pauses between rounds over every server: a database being promoted, or the last
// server restarting, takes seconds.
constexpr int kFirstPauseMilliseconds = 50;
constexpr int kLongestPauseMilliseconds = 1000;

class RemoteAppServer final : public AppServer {
public:
    RemoteAppServer(std::vector<Endpoint> endpoints, std::size_t current, ClientOptions options)
        : endpoints_(std::move(endpoints))
        , current_(current)
        , options_(std::move(options))
        , credentials_(credentialsOf(options_))
    {
    }

    // Destroying the object may block while the logout goes out, up to the deadline set in
    // endSession.
    ~RemoteAppServer() override { endSession(); }

    Variant invoke(const QString& method, std::vector<Variant>& arguments) override
    {
        if (sameName(method, QStringLiteral("ProgramLogin")))
            return login(arguments);
        wire::InvokeRequest request;
        request.set_method(toWireText(method));
        toWire(arguments, request.mutable_arguments());
        wire::InvokeReply reply;
        // The server functions of Generic may change data (a counter's next number).
        const OnLoss onLoss = sameName(method, QStringLiteral("Generic")) ? OnLoss::Report : OnLoss::AskAnother;
        call(onLoss, [&](wire::AppServer::Stub& stub, grpc::ClientContext& context) {
            reply.Clear();
            return stub.Invoke(&context, request, &reply);
        });
        return takeReply(reply, arguments);
    }

    DataPacket getRecords(const QString& provider, const ProviderRequest& request) override
    {
        wire::ProviderRequest message;
        toWire(provider, request, &message);
        DataPacket packet;
        call(OnLoss::AskAnother, [&](wire::AppServer::Stub& stub, grpc::ClientContext& context) {
            const std::unique_ptr<grpc::ClientReader<wire::PacketPage>> reader = stub.GetRecords(&context, message);
            PacketAssembler assembler;
            wire::PacketPage page;
            try {
                while (reader->Read(&page))
                    assembler.append(page);
            } catch (...) {
                context.TryCancel();
                reader->Finish();
                throw;
            }
            const grpc::Status status = reader->Finish();
            if (status.ok())
                packet = assembler.take();
            return status;
        });
        return packet;
    }

    int execute(const QString& provider, const ProviderRequest& request) override
    {
        wire::ProviderRequest message;
        toWire(provider, request, &message);
        wire::ExecuteReply reply;
        call(OnLoss::Report, [&](wire::AppServer::Stub& stub, grpc::ClientContext& context) {
            return stub.Execute(&context, message, &reply);
        });
        return reply.rows_affected();
    }

    ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors) override
    {
        wire::ApplyRequest message;
        toWire(provider, delta, maxErrors, &message);
        // The same change log sent again after an outcome nobody could tell keeps its key,
        // so that it is stored once even when the first one was.
        const std::string content = message.SerializeAsString();
        {
            const std::lock_guard lock(mutex_);
            if (unsettledApply_.content != content)
                unsettledApply_ = {content, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()};
            message.set_apply_key(unsettledApply_.key);
        }
        wire::ApplyReply reply;
        try {
            call(OnLoss::AskAnother, [&](wire::AppServer::Stub& stub, grpc::ClientContext& context) {
                reply.Clear();
                return stub.ApplyUpdates(&context, message, &reply);
            });
        } catch (const Unanswered& lost) {
            throw EOleError(QStringLiteral("No se pudo saber si los cambios se guardaron: %1 Vuelva a guardarlos; si ya "
                                           "se guardaron, no se guardarán dos veces.")
                                .arg(lost.message()));
        } catch (...) {
            settleApply();
            throw;
        }
        settleApply();
        return fromWire(reply);
    }

private:
    // No server answered the call up to its deadline.
    class Unanswered : public EOleError {
    public:
        using EOleError::EOleError;
    };

    struct UnsettledApply {
        std::string content;
        std::string key;
    };

    void settleApply()
    {
        const std::lock_guard lock(mutex_);
        unsettledApply_ = {};
    }

    Variant login(std::vector<Variant>& arguments)
    {
        // A new login replaces the session, as it does on the in-process server.
        endSession();
        wire::LoginRequest request;
        toWire(arguments, request.mutable_arguments());
        wire::LoginReply reply;
        call(OnLoss::AskAnother, [&](wire::AppServer::Stub& stub, grpc::ClientContext& context) {
            reply.Clear();
            return stub.Login(&context, request, &reply);
        });
        const Variant result = takeReply(reply.call(), arguments);
        const std::lock_guard lock(mutex_);
        token_ = reply.session_token();
        return result;
    }

    void endSession()
    {
        std::string token;
        wire::AppServer::Stub* stub = nullptr;
        {
            const std::lock_guard lock(mutex_);
            token.swap(token_);
            stub = endpoints_[current_].stub.get();
        }
        if (token.empty() || stub == nullptr)
            return;
        // The servers end idle sessions anyway: a logout that fails changes nothing.
        grpc::ClientContext context;
        context.set_deadline(after(std::min(options_.connectMilliseconds, 2000)));
        context.AddMetadata(kSessionMetadata, token);
        wire::LogoutReply reply;
        stub->Logout(&context, wire::LogoutRequest(), &reply);
    }

    // The server calls go to now, connected when it was not yet; its address.
    wire::AppServer::Stub& serverInUse(QString* address)
    {
        const std::lock_guard lock(mutex_);
        Endpoint& endpoint = endpoints_[current_];
        if (!endpoint.stub) {
            endpoint.channel = newChannel(endpoint.target, credentials_);
            endpoint.stub = wire::AppServer::NewStub(endpoint.channel);
        }
        *address = endpoint.address;
        return *endpoint.stub;
    }

    // Whether the server in use can take a call now, connecting within the connect deadline.
    bool serverInUseReady()
    {
        std::shared_ptr<grpc::Channel> channel;
        {
            const std::lock_guard lock(mutex_);
            channel = endpoints_[current_].channel;
        }
        return channel && becomesReady(*channel, options_.connectMilliseconds);
    }

    // The next server of the list after the one that failed (unless another call moved on
    // already); the one in use then.
    std::size_t moveOn(std::size_t failed)
    {
        const std::lock_guard lock(mutex_);
        if (current_ == failed)
            current_ = (current_ + 1) % endpoints_.size();
        return current_;
    }

    template <class Attempt>
    void call(OnLoss onLoss, Attempt&& attempt)
    {
        const auto deadline = after(options_.callMilliseconds);
        std::size_t roundStart = 0;
        {
            const std::lock_guard lock(mutex_);
            roundStart = current_;
        }
        int pause = kFirstPauseMilliseconds;
        std::optional<std::chrono::system_clock::time_point> retryUntil; // from the first loss on
        for (;;) {
            QString address;
            wire::AppServer::Stub& stub = serverInUse(&address);
            std::size_t used = 0;
            {
                const std::lock_guard lock(mutex_);
                used = current_;
            }
            // A change goes only where it can arrive, so that a refused connection never
            // leaves its outcome in doubt.
            if (onLoss == OnLoss::Report && !serverInUseReady()) {
                if (moveOn(used) == roundStart || std::chrono::system_clock::now() >= deadline)
                    raiseTransport(grpc::Status(grpc::StatusCode::UNAVAILABLE, "no server ready"), address);
                continue;
            }
            grpc::ClientContext context;
            context.set_deadline(deadline);
            {
                const std::lock_guard lock(mutex_);
                if (!token_.empty())
                    context.AddMetadata(kSessionMetadata, token_);
            }
            const grpc::Status status = attempt(stub, context);
            if (status.error_code() != grpc::StatusCode::UNAVAILABLE) {
                check(status, address);
                return;
            }
            if (onLoss == OnLoss::Report)
                throw EOleError(QStringLiteral("Se perdió la conexión con el servidor de aplicaciones en %1 durante la "
                                               "llamada: no se puede saber si el cambio se hizo. Compruébelo antes de "
                                               "repetirlo.")
                                    .arg(address));
            if (!retryUntil)
                retryUntil = std::min(deadline, after(options_.retryMilliseconds));
            if (moveOn(used) == roundStart) {
                if (after(pause) >= *retryUntil)
                    raiseUnanswered(status, address);
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                pause = std::min(2 * pause, kLongestPauseMilliseconds);
            }
        }
    }

    [[noreturn]] void raiseUnanswered(const grpc::Status& status, const QString& address) const
    {
        try {
            check(status, address);
        } catch (const Exception& error) {
            throw Unanswered(error.message());
        }
        throw Unanswered(QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(address));
    }

    [[noreturn]] void raiseTransport(const grpc::Status& status, const QString& address) const
    {
        check(status, address);
        throw EOleError(QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(address));
    }

    Variant takeReply(const wire::InvokeReply& reply, std::vector<Variant>& arguments) const
    {
        if (static_cast<std::size_t>(reply.arguments_size()) != arguments.size())
            throw EOleError(QStringLiteral("El servidor de aplicaciones devolvió %1 parámetros en lugar de %2.")
                                .arg(reply.arguments_size())
                                .arg(arguments.size()));
        std::vector<Variant> changed = fromWire(reply.arguments());
        const Variant result = fromWire(reply.result());
        arguments = std::move(changed);
        return result;
    }

    void check(const grpc::Status& status, const QString& address) const
    {
        if (status.ok())
            return;
        wire::Failure failure;
        if (!status.error_details().empty() && failure.ParseFromString(status.error_details()))
            raise(failure);
        switch (status.error_code()) {
        case grpc::StatusCode::UNAVAILABLE:
            throw EOleError(QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(address));
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            throw EOleError(QStringLiteral("El servidor de aplicaciones en %1 no respondió en %2 segundos.")
                                .arg(address)
                                .arg(options_.callMilliseconds / 1000.0));
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            throw EOleError(
                QStringLiteral("El mensaje excede el tamaño que admite el servidor de aplicaciones en %1.").arg(address));
        default:
            throw EOleError(QStringLiteral("Error de comunicación con el servidor de aplicaciones en %1: %2")
                                .arg(address, QString::fromStdString(status.error_message())));
        }
    }

public:
    static std::shared_ptr<grpc::Channel> newChannel(const std::string& target,
                                                     const std::shared_ptr<grpc::ChannelCredentials>& credentials)
    {
        grpc::ChannelArguments arguments;
        arguments.SetMaxReceiveMessageSize(kMaxReceiveBytes);
        // A connection of its own: the in-process server gives every object its own
        // session, and so does this one, down to the transport.
        arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        return grpc::CreateCustomChannel(target, credentials, arguments);
    }

private:
    std::vector<Endpoint> endpoints_;
    std::size_t current_;
    ClientOptions options_;
    std::shared_ptr<grpc::ChannelCredentials> credentials_;
    mutable std::mutex mutex_;
    std::string token_;
    UnsettledApply unsettledApply_;
};

// Takes seconds and returns milliseconds: 2.5 becomes 2500, and the upper limit of one day, 86400,
// becomes 86400000, which still fits an int. entry serves only for the message.
int seconds(const QString& entry, const QString& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number <= 0 || number > 24 * 3600)
        throw EOleError(QStringLiteral("Valor no válido en los parámetros del servidor de red: %1").arg(entry));
    return static_cast<int>(number * 1000);
}

} // namespace

ClientOptions ClientOptions::parse(const QString& settings)
{
    ClientOptions options;
    for (const QString& entry : settings.split(u';', Qt::SkipEmptyParts)) {
        const QString key = entry.section(u'=', 0, 0).trimmed();
        const QString value = entry.section(u'=', 1).trimmed();
        if (key.isEmpty())
            continue;
        if (sameName(key, QStringLiteral("conexion")))
            options.connectMilliseconds = seconds(entry, value);
        else if (sameName(key, QStringLiteral("plazo")))
            options.callMilliseconds = seconds(entry, value);
        else if (sameName(key, QStringLiteral("reintento")))
            options.retryMilliseconds = seconds(entry, value);
        else if (sameName(key, QStringLiteral("tls")))
            options.trustedCertificates = value;
        else
            throw EOleError(QStringLiteral("Parámetro desconocido del servidor de red: %1").arg(entry));
    }
    return options;
}

std::shared_ptr<AppServer> connectToNetworkServer(const QString& addresses, const ClientOptions& options)
{
    std::vector<Endpoint> endpoints;
    for (const QString& address : addressesOf(addresses))
        endpoints.push_back({address, targetOf(address), nullptr, nullptr});
    const std::shared_ptr<grpc::ChannelCredentials> credentials = credentialsOf(options);
    // The first of the list that answers; the others wait until it stops answering.
    for (std::size_t index = 0; index < endpoints.size(); ++index) {
        Endpoint& endpoint = endpoints[index];
        endpoint.channel = RemoteAppServer::newChannel(endpoint.target, credentials);
        if (!becomesReady(*endpoint.channel, options.connectMilliseconds)) {
            endpoint.channel.reset();
            continue;
        }
        endpoint.stub = wire::AppServer::NewStub(endpoint.channel);
        return std::make_shared<RemoteAppServer>(std::move(endpoints), index, options);
    }
    throw EOleError(QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(addresses.trimmed()));
}

} // namespace platform::net
