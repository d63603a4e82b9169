/*
 * Turns the calls on an application server object into gRPC calls, and their replies back into
 * values or exceptions. connectToNetworkServer parses the address, opens a channel, waits until it
 * is ready and wraps it in a RemoteAppServer. A call there converts its arguments with the
 * WireFormat functions, lets prepare set the deadline and add the session token, and hands the
 * status to check before the result is returned. The token comes from login, is shared by later
 * calls under tokenMutex_, and is given up in the logout that a new login or the destructor sends.
 */
#include "platform/net/RemoteAppServer.h"

#include "platform/errors/errors.h"
#include "platform/net/WireFormat.h"

#include "appserver.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <mutex>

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

// One object holds one session on the server. Only token_ changes after construction, so it alone
// needs the mutex.
class RemoteAppServer final : public AppServer {
public:
    RemoteAppServer(const QString& address, const std::shared_ptr<grpc::Channel>& channel, ClientOptions options)
        : address_(address.trimmed())
        , options_(std::move(options))
        , stub_(wire::AppServer::NewStub(channel))
    {
    }

    // Destroying the object may block while the logout goes out, up to the deadline set in
    // endSession.
    ~RemoteAppServer() override { endSession(); }

    Variant invoke(const QString& method, std::vector<Variant>& arguments) override
    {
        // ProgramLogin goes through a call of its own because its reply also carries the session
        // token that later calls send.
        if (sameName(method, QStringLiteral("ProgramLogin")))
            return login(arguments);
        wire::InvokeRequest request;
        request.set_method(toWireText(method));
        toWire(arguments, request.mutable_arguments());
        wire::InvokeReply reply;
        grpc::ClientContext context;
        prepare(context);
        check(stub_->Invoke(&context, request, &reply));
        return takeReply(reply, arguments);
    }

    DataPacket getRecords(const QString& provider, const ProviderRequest& request) override
    {
        wire::ProviderRequest message;
        toWire(provider, request, &message);
        grpc::ClientContext context;
        // The deadline covers the whole stream: with the default of 120 seconds, the last page has
        // to arrive within 120 seconds of the start, not of the page before.
        prepare(context);
        const std::unique_ptr<grpc::ClientReader<wire::PacketPage>> reader = stub_->GetRecords(&context, message);
        PacketAssembler assembler;
        wire::PacketPage page;
        try {
            while (reader->Read(&page))
                assembler.append(page);
        } catch (...) {
            // append throws on a malformed page while the server may still be sending. Cancelling
            // first lets Finish return without the remaining pages; its status is dropped so that
            // the first error reaches the caller.
            context.TryCancel();
            reader->Finish();
            throw;
        }
        // Read returns false both at the end and on a broken stream, and only Finish tells which.
        // The packet is taken after the check, so a partial result is not returned.
        check(reader->Finish());
        return assembler.take();
    }

    int execute(const QString& provider, const ProviderRequest& request) override
    {
        wire::ProviderRequest message;
        toWire(provider, request, &message);
        wire::ExecuteReply reply;
        grpc::ClientContext context;
        prepare(context);
        check(stub_->Execute(&context, message, &reply));
        return reply.rows_affected();
    }

    ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors) override
    {
        wire::ApplyRequest message;
        toWire(provider, delta, maxErrors, &message);
        wire::ApplyReply reply;
        grpc::ClientContext context;
        prepare(context);
        check(stub_->ApplyUpdates(&context, message, &reply));
        return fromWire(reply);
    }

private:
    Variant login(std::vector<Variant>& arguments)
    {
        // A new login replaces the session, as it does on the in-process server.
        endSession();
        wire::LoginRequest request;
        toWire(arguments, request.mutable_arguments());
        wire::LoginReply reply;
        grpc::ClientContext context;
        prepare(context);
        check(stub_->Login(&context, request, &reply));
        const Variant result = takeReply(reply.call(), arguments);
        // The lock comes only now because prepare locks the same mutex, which is not recursive.
        // The new token is kept only once the reply has passed check and takeReply.
        const std::lock_guard lock(tokenMutex_);
        token_ = reply.session_token();
        return result;
    }

    void endSession()
    {
        std::string token;
        {
            // Swapping under the lock hands the token out once: of two threads ending the session,
            // one gets it and the other finds it empty and returns. The logout itself runs outside
            // the lock.
            const std::lock_guard lock(tokenMutex_);
            token.swap(token_);
        }
        if (token.empty())
            return;
        // The server ends idle sessions anyway: a logout that fails changes nothing.
        grpc::ClientContext context;
        // With the default connect time of 5000 the smaller value is 2000; a connect time of 1000
        // gives the logout one second.
        context.set_deadline(after(std::min(options_.connectMilliseconds, 2000)));
        context.AddMetadata(kSessionMetadata, token);
        wire::LogoutReply reply;
        stub_->Logout(&context, wire::LogoutRequest(), &reply);
    }

    void prepare(grpc::ClientContext& context) const
    {
        context.set_deadline(after(options_.callMilliseconds));
        const std::lock_guard lock(tokenMutex_);
        if (!token_.empty())
            context.AddMetadata(kSessionMetadata, token_);
    }

    // The reply brings back the whole argument list, since the method may have changed it.
    // Everything is converted before arguments is assigned, so a value that fails to convert
    // leaves the caller's list as it was.
    Variant takeReply(const wire::InvokeReply& reply, std::vector<Variant>& arguments) const
    {
        if (static_cast<std::size_t>(reply.arguments_size()) != arguments.size())
            throw EOleError(QStringLiteral("El servidor de aplicaciones en %1 devolvió %2 parámetros en lugar de %3.")
                                .arg(address_)
                                .arg(reply.arguments_size())
                                .arg(arguments.size()));
        std::vector<Variant> changed = fromWire(reply.arguments());
        const Variant result = fromWire(reply.result());
        arguments = std::move(changed);
        return result;
    }

    void check(const grpc::Status& status) const
    {
        if (status.ok())
            return;
        // An error raised by the server's own code travels as a serialized Failure in the error
        // details and goes before the status code. raise always throws, so the switch is reached
        // only when the details are empty or do not parse.
        wire::Failure failure;
        if (!status.error_details().empty() && failure.ParseFromString(status.error_details()))
            raise(failure);
        switch (status.error_code()) {
        case grpc::StatusCode::UNAVAILABLE:
            throw EOleError(QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(address_));
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            throw EOleError(QStringLiteral("El servidor de aplicaciones en %1 no respondió en %2 segundos.")
                                .arg(address_)
                                .arg(options_.callMilliseconds / 1000.0));
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            throw EOleError(
                QStringLiteral("El mensaje excede el tamaño que admite el servidor de aplicaciones en %1.").arg(address_));
        default:
            throw EOleError(QStringLiteral("Error de comunicación con el servidor de aplicaciones en %1: %2")
                                .arg(address_, QString::fromStdString(status.error_message())));
        }
    }

    QString address_;
    ClientOptions options_;
    std::unique_ptr<wire::AppServer::Stub> stub_;
    mutable std::mutex tokenMutex_;
    std::string token_;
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
        // Takes everything after the first equals sign, so a file name containing one stays whole.
        // When a key appears twice, the later entry wins.
        const QString value = entry.section(u'=', 1).trimmed();
        if (key.isEmpty())
            continue;
        if (sameName(key, QStringLiteral("conexion")))
            options.connectMilliseconds = seconds(entry, value);
        else if (sameName(key, QStringLiteral("plazo")))
            options.callMilliseconds = seconds(entry, value);
        else if (sameName(key, QStringLiteral("tls")))
            options.trustedCertificates = value;
        else
            throw EOleError(QStringLiteral("Parámetro desconocido del servidor de red: %1").arg(entry));
    }
    return options;
}

std::shared_ptr<AppServer> connectToNetworkServer(const QString& address, const ClientOptions& options)
{
    const std::string target = targetOf(address);
    std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials();
    if (!options.trustedCertificates.isEmpty()) {
        QFile file(options.trustedCertificates);
        if (!file.open(QIODevice::ReadOnly))
            throw EOleError(QStringLiteral("No se pudo leer el certificado %1: %2")
                                .arg(options.trustedCertificates, file.errorString()));
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = file.readAll().toStdString();
        credentials = grpc::SslCredentials(tls);
    }
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxReceiveBytes);
    // A connection of its own: the in-process server gives every object its own session,
    // and so does this one, down to the transport.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    const std::shared_ptr<grpc::Channel> channel = grpc::CreateCustomChannel(target, credentials, arguments);
    // Up to the connect deadline, but a refused connection or handshake fails at once.
    const auto deadline = after(options.connectMilliseconds);
    // GetState(true) also starts connecting an idle channel. A normal run goes from IDLE through
    // CONNECTING to READY; WaitForStateChange returns false once the deadline passes, which ends
    // the loop with the same error as a refusal.
    for (grpc_connectivity_state state = channel->GetState(true); state != GRPC_CHANNEL_READY;
         state = channel->GetState(true)) {
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN
            || !channel->WaitForStateChange(state, deadline))
            throw EOleError(QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(address.trimmed()));
    }
    return std::make_shared<RemoteAppServer>(address, channel, options);
}

} // namespace platform::net
