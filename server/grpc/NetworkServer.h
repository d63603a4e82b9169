#pragma once
// varsel-appserver's server: the service on its listening port, over the backend of the
// settings, with the session table and the sweep that closes idle sessions.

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
    // Stops taking calls, lets the running ones finish for a second, closes every session.
    void shutdown();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace appserver
