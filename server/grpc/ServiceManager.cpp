/*
 * Passes the server's state to systemd as sd_notify messages and reads from it the watchdog time.
 */
#include "grpc/ServiceManager.h"

#include <systemd/sd-daemon.h>

namespace appserver::service_manager {

namespace {

// The 0 leaves the notification socket in the environment, so that later calls still find it.
void notify(const QString& state) { sd_notify(0, state.toUtf8().constData()); }

} // namespace

void notifyReady(const QString& status) { notify(QStringLiteral("READY=1\nSTATUS=") + status); }

void notifyStatus(const QString& status) { notify(QStringLiteral("STATUS=") + status); }

void notifyStopping() { notify(QStringLiteral("STOPPING=1\nSTATUS=deteniendo")); }

void notifyAlive() { notify(QStringLiteral("WATCHDOG=1")); }

std::optional<std::chrono::microseconds> watchdogInterval()
{
    uint64_t microseconds = 0;
    if (sd_watchdog_enabled(0, &microseconds) <= 0 || microseconds == 0)
        return std::nullopt;
    // This is the manager's whole deadline: notifyAlive has to come more often than this.
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(microseconds));
}

} // namespace appserver::service_manager
