#pragma once
// varsel-appserver's server: the service on its listening port, over the backend of the
// settings, with the session table, the sweep that closes idle sessions and the standard
// health service.

#include "grpc/ServerSettings.h"

#include <QString>

#include <memory>

namespace appserver {

class NetworkServer {
public:
    // Opens the database and starts listening; raises platform::Exception when either fails.
    explicit NetworkServer(const ServerSettings& settings);
    // Shuts down when not done yet.
    ~NetworkServer();
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // host:port it listens on, with the port it got when the settings asked for port 0.
    QString address() const;
    // One turn of the serving loop: asks the server itself for its health through its own
    // call path. False when the server did not answer: it is stuck. (The health service
    // says SERVING only while the database answers; a thread of the server asks it.)
    bool watch();
    // The health service says NOT_SERVING, no new session opens, the calls under way get
    // the grace period to finish and are cancelled after it; every session is closed.
    void shutdown();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace appserver
