#pragma once
// The report application server on another computer: a proxy that speaks the wire
// contract to varsel-appserver. It is the server object a connection hands out when the
// class is registered with a network endpoint or the computer is not this one.
//
// A server address is "host" or "host:port" ("[v6 address]:port" for IPv6); without a
// port it is kDefaultPort. Several servers on one database are named in a list,
// "host1:7450,host2:7450": the first that answers serves, and when it stops answering
// (or cannot reach its database) the next one takes over the same session. Reading
// calls, the login and applies (each under a key of its own, stored once whatever the
// number of tries) are sent again there until a server answers within the call's
// deadline; any other change is sent only to a server that is connected, and when the
// connection breaks under it the user is told that its outcome cannot be known.
//
// Every call has a deadline, and so has the connect: an unreachable or silent server is
// an EOleError, never a hang. The server's own refusals come back as the error class it
// raised, with its message.

#include "platform/com/AppServer.h"

#include <QString>

#include <memory>

namespace platform::net {

inline constexpr int kDefaultPort = 7450;

// How a client reaches the server. From a registration's settings, entries separated by
// ";": "conexion=SECONDS" (connect deadline, 5), "plazo=SECONDS" (deadline of each call,
// 120), "reintento=SECONDS" (how long a call goes on asking the servers while none can
// answer it, 30, within its deadline), "tls=FILE" (talk TLS, trusting the PEM
// certificates in FILE).
struct ClientOptions {
    int connectMilliseconds = 5000;
    int callMilliseconds = 120000;
    int retryMilliseconds = 30000;
    QString trustedCertificates;

    // Raises EOleError for an entry it does not know or a value out of range.
    static ClientOptions parse(const QString& settings);
};

// Connects to the first server of the list that answers within the connect deadline;
// raises EOleError when none can be reached.
std::shared_ptr<AppServer> connectToNetworkServer(const QString& addresses, const ClientOptions& options);

} // namespace platform::net
