#pragma once
// What the service manager (systemd) is told of the server's life: ready once it listens
// and reached its database, alive at every turn of its serving loop, stopping when it
// drains. Outside a service manager (no notification socket) every call does nothing.

#include <QString>

#include <chrono>
#include <optional>

namespace appserver::service_manager {

void notifyReady(const QString& status);
void notifyStatus(const QString& status);
void notifyStopping();
void notifyAlive();

// How often the manager wants to hear that the server is alive; none when it does not watch.
std::optional<std::chrono::microseconds> watchdogInterval();

} // namespace appserver::service_manager
