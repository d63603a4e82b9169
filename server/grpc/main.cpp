// varsel-appserver: the report application server on the network. Runs until SIGTERM or
// SIGINT, then stops taking sessions, lets the running calls end within the grace period
// and exits 0. Prints the address it listens on as its first line on standard output.
// With --check it only checks its configuration and its database, and says what it found.

#include "grpc/NetworkServer.h"
#include "grpc/ServerCheck.h"
#include "grpc/ServerLog.h"
#include "grpc/ServiceManager.h"
#include "grpc/ServerSettings.h"
#include "platform/errors/errors.h"

#include <QStringList>

#include <csignal>
#include <cstdio>

#include <malloc.h>

#include <pthread.h>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(appserver::settingsHelp().toLocal8Bit().constData(), stdout);
        return 0;
    }
    const bool checkOnly = arguments.removeAll(QStringLiteral("--check")) > 0;

    // Calls run on a pool of threads, each allocating from a malloc arena of its own, and a
    // large result allocates and frees its cells on every call. By default glibc hands an
    // arena's free top back to the system past 128 KiB and maps big blocks afresh, so every
    // large result would fault its memory in again; keep up to 128 MiB of free memory per
    // arena and serve blocks below 32 MiB from the arenas.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // A few arenas, not one per busy thread: each keeps what its largest answer left in
    // scattered pages, and the server gives back (malloc_trim) only what is whole.
    mallopt(M_ARENA_MAX, 8);

    // Blocked before any thread starts, so that every thread inherits the mask and the
    // signals wait for sigwait below instead of killing the process mid-call.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    namespace service_manager = appserver::service_manager;
    try {
        const appserver::ServerSettings settings = appserver::loadSettings(arguments);
        if (checkOnly)
            return appserver::checkServer(settings, stdout) ? 0 : 1;
        appserver::NetworkServer server(settings);
        std::printf("varsel-appserver escuchando en %s\n", server.address().toLocal8Bit().constData());
        std::fflush(stdout);
        service_manager::notifyReady(QStringLiteral("escuchando en %1").arg(server.address()));

        // The serving loop: a turn twice per watchdog interval, so that only a server that
        // stopped answering misses it and is restarted; without a watchdog, one in a while
        // for the log.
        const auto watchdog = service_manager::watchdogInterval();
        const std::chrono::microseconds turn = watchdog ? *watchdog / 2 : std::chrono::seconds(5);
        int received = 0;
        while (received <= 0) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(turn);
            const timespec wait{static_cast<time_t>(seconds.count()),
                                static_cast<long>(std::chrono::nanoseconds(turn - seconds).count())};
            received = sigtimedwait(&stopSignals, nullptr, &wait);
            if (received > 0)
                break;
            if (server.watch())
                service_manager::notifyAlive();
            else
                appserver::logLine(QStringLiteral("el servidor no atiende su propia consulta de salud"));
        }
        appserver::logLine(QStringLiteral("señal %1 recibida: deteniendo").arg(received));
        service_manager::notifyStopping();
        server.shutdown();
        return 0;
    } catch (const platform::Exception& error) {
        appserver::logLine(QStringLiteral("error: ") + error.message());
    } catch (const std::exception& error) {
        appserver::logLine(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
    }
    return 1;
}
