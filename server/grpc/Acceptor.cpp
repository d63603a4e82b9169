#include "grpc/Acceptor.h"

#include "grpc/ServerLog.h"
#include "platform/errors/errors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace appserver {

namespace {

// Fewer connections than this under the limit is no server worth starting.
constexpr int kFewestConnections = 8;
// How long a full descriptor table is left before the next accept is tried.
constexpr int kFullTableRetryMs = 100;
// How long a new connection may take to send HTTP/2's opening words: a client sends
// them at once, so a connection silent for longer is not a client worth a descriptor.
constexpr auto kGreetingTime = std::chrono::seconds(5);
// What every HTTP/2 client sends first.
constexpr char kPreface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr std::size_t kPrefaceLength = sizeof kPreface - 1;

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The limit is read again after the change, so the result is what the system really granted. If it
// cannot be read at all it stays 0, and the constructor then refuses to start.
int raisedDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // select() and friends are not used here; a limit past int is as good as none.
    return limit.rlim_cur > 1 << 30 ? 1 << 30 : static_cast<int>(limit.rlim_cur);
}

// IPv6 addresses go in brackets so that their own colons are not confused with the one before the
// port.
QString nameOf(const sockaddr_storage& address)
{
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        return QStringLiteral("ipv6:[%1]:%2").arg(QLatin1String(host)).arg(ntohs(in6.sin6_port));
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    return QStringLiteral("ipv4:%1:%2").arg(QLatin1String(host)).arg(ntohs(in4.sin_port));
}

// Asks the socket rather than the requested address, because a bind to port 0 gets its number from
// the system.
int portOf(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                         : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The port field sits in a different structure for each family and is kept in network byte order.
void setPort(addrinfo* address, int port)
{
    if (address->ai_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(address->ai_addr)->sin6_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in*>(address->ai_addr)->sin_port = htons(static_cast<uint16_t>(port));
}

// A listening socket on the address, or the errno of the step that failed.
int listenOn(const addrinfo* address, int* error)
{
    // Non-blocking, so that accept returns at once if a connection poll announced is gone by then;
    // close-on-exec, so that a child program does not inherit the port.
    const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
    if (socket < 0) {
        *error = errno;
        return -1;
    }
    const int on = 1;
    // SO_REUSEADDR only lets a restarted server bind while old connections linger; unlike
    // SO_REUSEPORT it never lets two listeners share the port.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Without V6ONLY an IPv6 wildcard socket can also claim the IPv4 side of the port, and the
    // separate IPv4 bind would fail as already in use.
    if (address->ai_family == AF_INET6)
        setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(socket, address->ai_addr, address->ai_addrlen) != 0 || ::listen(socket, SOMAXCONN) != 0) {
        *error = errno;
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace

Acceptor::Acceptor(const QString& listen, int reserve)
{
    const int limit = raisedDescriptorLimit();
    // With a limit of 1024 and a reserve of 100 this is 924: connections may have descriptors up
    // to 923.
    highestDescriptor_ = limit - reserve;
    if (highestDescriptor_ < kFewestConnections)
        throw platform::Exception(QStringLiteral("El límite de descriptores de archivo (%1) no alcanza para %2 reservados y "
                                                 "%3 conexiones: suba el límite (ulimit -n) o baje max-sessions.")
                                      .arg(limit)
                                      .arg(reserve)
                                      .arg(kFewestConnections));

    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:5000"
    // gives host "::1", once the brackets are removed, and service "5000".
    const qsizetype colon = listen.lastIndexOf(u':');
    QString host = listen.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QByteArray service = listen.mid(colon + 1).toLatin1();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    // An empty host is passed as null, which together with AI_PASSIVE means the wildcard
    // addresses. A text without a colon is refused before any lookup.
    if (colon < 0 || getaddrinfo(host.isEmpty() ? nullptr : host.toUtf8().constData(), service.constData(), &hints, &addresses) != 0)
        throw platform::Exception(QStringLiteral("No se pudo escuchar en %1: la dirección no es válida.").arg(listen));
    int error = 0;
    // All the addresses or none: the first failure ends the loop, and the sockets already opened
    // are closed below.
    for (addrinfo* address = addresses; address; address = address->ai_next) {
        // Every address on the same port: the one the first got when asked for port 0.
        if (port_ != 0)
            setPort(address, port_);
        const int socket = listenOn(address, &error);
        if (socket < 0)
            break;
        listeners_.push_back(socket);
        port_ = portOf(socket);
    }
    freeaddrinfo(addresses);
    if (error != 0 || listeners_.empty()) {
        // A constructor that throws does not get its destructor run, so the listeners have to be
        // closed here.
        release();
        throw platform::Exception(QStringLiteral("No se pudo escuchar en %1: %2.")
                                      .arg(listen, error == EADDRINUSE ? QStringLiteral("el puerto ya está en uso (¿otro "
                                                                                        "varsel-appserver?)")
                                                                       : reasonOf(error)));
    }
    wakeUp_ = eventfd(0, EFD_CLOEXEC);
}

Acceptor::~Acceptor()
{
    // The thread must be joined first: closing the sockets while it polls would leave it watching
    // numbers the system can give to other files.
    stop();
    release();
    ::close(wakeUp_);
}

void Acceptor::stop()
{
    // Nothing to do when the thread was not started or has already been joined, which lets the
    // destructor call this after an explicit stop().
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    // run() does not read the counter back, so the eventfd stays readable and the signal is not
    // lost even if it comes before the first poll. For the same reason a stopped Acceptor is not
    // started again.
    [[maybe_unused]] const ssize_t written = ::write(wakeUp_, &one, sizeof one);
    thread_.join();
}

// Clearing the list makes a second call harmless. run() works on its own copy of the descriptors,
// so this belongs before start() or after stop().
void Acceptor::release()
{
    for (const int socket : listeners_)
        ::close(socket);
    listeners_.clear();
}

void Acceptor::start(std::function<void(int)> take)
{
    // Hand-over: `take_` and the listening sockets are set before the thread starts (its
    // creation orders them) and stay as they are until stop() has joined it; a connection
    // goes to gRPC as a descriptor, which gRPC takes over on its own threads.
    take_ = std::move(take);
    thread_ = std::thread([this] { run(); });
}

// "fd:12" is looked up as descriptor 12; a peer in another form, or a descriptor not in the map,
// comes back unchanged.
QString Acceptor::peerName(const std::string& peer) const
{
    const QString name = QString::fromStdString(peer);
    if (!name.startsWith(QStringLiteral("fd:")))
        return name;
    const std::lock_guard lock(peersMutex_);
    const auto found = peers_.find(name.mid(3).toInt());
    return found == peers_.end() ? name : found->second;
}

int Acceptor::keep(int descriptor)
{
    if (descriptor < highestDescriptor_) {
        if (refusing_ || evicting_)
            logLine(QStringLiteral("vuelve a aceptar conexiones"));
        refusing_ = evicting_ = false;
        return descriptor;
    }
    if (!pending_.empty()) {
        // The oldest silent connection makes room, and the new one moves into its descriptor.
        const int room = pending_.front().descriptor;
        pending_.pop_front();
        if (!evicting_)
            logLine(QStringLiteral("conexiones sin saludo cerradas para dejar sitio a otras (límite %1)").arg(highestDescriptor_));
        evicting_ = true;
        const int moved = ::dup3(descriptor, room, O_CLOEXEC);
        ::close(descriptor);
        if (moved < 0) {
            ::close(room);
            return -1;
        }
        return moved;
    }
    if (!refusing_)
        logLine(QStringLiteral("conexiones rechazadas: quedan solo los descriptores reservados (límite %1)").arg(highestDescriptor_));
    refusing_ = true;
    ::close(descriptor);
    return -1;
}

Acceptor::Greeting Acceptor::greetingOf(int descriptor)
{
    char sent[kPrefaceLength];
    const ssize_t length = ::recv(descriptor, sent, sizeof sent, MSG_PEEK | MSG_DONTWAIT);
    if (length < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Greeting::Incomplete : Greeting::Wrong;
    if (length == 0 || std::memcmp(sent, kPreface, static_cast<std::size_t>(length)) != 0)
        return Greeting::Wrong;
    return static_cast<std::size_t>(length) == kPrefaceLength ? Greeting::Complete : Greeting::Incomplete;
}

void Acceptor::hand(int descriptor)
{
    const int on = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    take_(descriptor);
}

void Acceptor::drop(int descriptor)
{
    {
        const std::lock_guard lock(peersMutex_);
        peers_.erase(descriptor);
    }
    ::close(descriptor);
}

void Acceptor::sortPending(const std::vector<pollfd>& watched, std::size_t first)
{
    const auto now = std::chrono::steady_clock::now();
    std::deque<Pending> still;
    for (std::size_t index = first; index < watched.size(); ++index) {
        const Pending& connection = pending_[index - first];
        const Greeting greeting = watched[index].revents != 0 ? greetingOf(connection.descriptor) : Greeting::Incomplete;
        if (greeting == Greeting::Complete)
            hand(connection.descriptor);
        else if (greeting == Greeting::Wrong || now - connection.since >= kGreetingTime)
            drop(connection.descriptor);
        else
            still.push_back(connection);
    }
    pending_ = std::move(still);
}

void Acceptor::acceptFrom(int listener, bool* full)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The connection stays in the backlog until a descriptor frees up.
            if (!*full)
                logLine(QStringLiteral("no se puede aceptar: %1; se reintenta").arg(reasonOf(errno)));
            *full = true;
        }
        return;
    }
    *full = false;
    const int connection = keep(accepted);
    if (connection < 0)
        return;
    {
        const std::lock_guard lock(peersMutex_);
        peers_[connection] = nameOf(address);
    }
    pending_.push_back({connection, std::chrono::steady_clock::now()});
}

void Acceptor::run()
{
    std::vector<pollfd> watched;
    bool full = false;
    for (;;) {
        // The listeners, the wake-up, then every connection that has not greeted yet.
        watched.clear();
        for (const int socket : listeners_)
            watched.push_back({socket, POLLIN, 0});
        watched.push_back({wakeUp_, POLLIN, 0});
        const std::size_t firstPending = watched.size();
        for (const Pending& connection : pending_)
            watched.push_back({connection.descriptor, POLLIN, 0});
        // Until the oldest silent connection's time is up.
        int timeout = -1;
        if (!pending_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                pending_.front().since + kGreetingTime - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)) + 1;
        }
        if (full)
            timeout = timeout < 0 ? kFullTableRetryMs : std::min(timeout, kFullTableRetryMs);
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return;
        if (watched[firstPending - 1].revents != 0) {
            for (const Pending& connection : pending_)
                drop(connection.descriptor);
            pending_.clear();
            return;
        }
        // Silent connections first, so that the ones that greeted are handed on before a
        // new one may take the place of the oldest.
        sortPending(watched, firstPending);
        for (std::size_t index = 0; index + 1 < firstPending; ++index) {
            if (watched[index].revents != 0 || full)
                acceptFrom(watched[index].fd, &full);
        }
    }
}

} // namespace appserver
