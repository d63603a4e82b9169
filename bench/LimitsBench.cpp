// What one user's attack costs the others on one varsel-appserver over PostgreSQL (the demo
// database at scale 5 unless the command line says otherwise), attack by attack, each
// against a server of its own. $VARSEL_APPSERVER_PROGRAM names another build's program, so
// that the same attacks measure it side by side with this one's.
//
// * pool: 20 sessions of six users each run the statement that takes its whole limit, over
//   and over; meanwhile another user makes empty calls and SELECT 1 through a reading
//   provider. Goals: the empty call's p99 <= 250 ms, SELECT 1's p99 <= 1 s, and no call
//   outlives its limit + 1 s.
// * memory: 20 sessions each read a three-way cross join of the employees. Goals: the
//   server's peak under 600 MB, and under 150 MB a minute after.
// * silent: 1,000 connections that never say a word, then logins. Goal: every login gets in.
// * logins: 32 guessers of one user's credential side by side for 20 s: guesses checked per
//   minute (goal about 15) and the server's peak.
//
// Usage: limits_bench [SCALE] [pool|memory|silent|logins]...
// A run fails (exit 1) when another user's call failed or a login after the silent
// connections did not get in: those are faults, not figures.

#include "AppServerProcess.h"
#include "BenchSupport.h"
#include "QuickMode.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "session/Session.h"
#include "platform/com/AppServer.h"
#include "platform/com/DataPacket.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using test_support::AppServerProcess;
using test_support::DemoServer;
using test_support::Latencies;

namespace {

constexpr int kAttackers = 20;
const int kStatementMs = bench_support::quick() ? 1000 : 10000;
const int kAttackSeconds = bench_support::quick() ? 2 : 30;
// How long after the memory attack the server's memory is looked at again.
const int kAfterSeconds = bench_support::quick() ? 1 : 60;
const QStringList kAttackingUsers = {QStringLiteral("DEMO"), QStringLiteral("MGOMEZ"), QStringLiteral("JPEREZ"),
                                     QStringLiteral("AUDITOR"), QStringLiteral("RRAMIREZ"), QStringLiteral("LCASTANO")};
const QString kOtherUser = QStringLiteral("INVITADO");

platform::ProviderRequest statement(const QString& sql)
{
    platform::ProviderRequest request;
    request.commandText = sql;
    return request;
}

// Sessions of the attacking users, round the list.
std::vector<std::unique_ptr<SDCOMConnection>> attackers(const DemoServer& demo, const QString& address)
{
    std::vector<std::unique_ptr<SDCOMConnection>> sessions;
    for (int attacker = 0; attacker < kAttackers; ++attacker) {
        auto one = test_support::loggedInClients(demo, address, 1, kAttackingUsers[attacker % kAttackingUsers.size()]);
        sessions.push_back(std::move(one.front()));
    }
    return sessions;
}

// Each attacker runs the statement again and again until the time is up; the longest call.
class Attack {
public:
    Attack(const std::vector<std::unique_ptr<SDCOMConnection>>& sessions, const QString& sql)
    {
        for (const auto& session : sessions) {
            threads_.emplace_back([this, server = session->appServer(), sql] {
                while (!done_) {
                    QElapsedTimer clock;
                    clock.start();
                    try {
                        server->getRecords(QStringLiteral("DtsPTemporal"), statement(sql));
                    } catch (const platform::Exception& error) {
                        const std::lock_guard lock(mutex_);
                        if (++refused_ == 1)
                            firstRefusal_ = error.message();
                    }
                    const std::lock_guard lock(mutex_);
                    longest_ = std::max(longest_, clock.elapsed());
                    ++calls_;
                }
            });
        }
    }
    ~Attack() { stop(); }
    void stop()
    {
        done_ = true;
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
    }
    qint64 longest() const { return longest_; }
    int calls() const { return calls_; }
    int refused() const { return refused_; }
    QString firstRefusal() const { return firstRefusal_; }

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    qint64 longest_ = 0;
    std::atomic<int> calls_{0};
    std::atomic<int> refused_{0};
    QString firstRefusal_;
};

void printLatencies(const char* what, const Latencies& latencies, double goalSeconds)
{
    std::printf("  %-40s p50 %8.1f ms   p99 %8.1f ms   (goal p99 <= %.0f ms, %zu calls)\n", what,
                latencies.percentile(0.50) * 1e3, latencies.percentile(0.99) * 1e3, goalSeconds * 1e3, latencies.count());
}

bool poolAttack(const DemoServer& demo)
{
    AppServerProcess network(demo.backendSetting(), {QStringLiteral("--statement-timeout"), QString::number(kStatementMs)});
    const auto sessions = attackers(demo, network.address());
    const auto other = test_support::loggedInClients(demo, network.address(), 1, kOtherUser);
    Attack attack(sessions, QStringLiteral("select count(*) as n from bi_emple a, bi_emple b, bi_emple c, bi_emple d, "
                                           "bi_emple e, bi_emple f"));
    std::vector<double> empty;
    std::vector<double> selectOne;
    int failures = 0;
    QElapsedTimer running;
    running.start();
    platform::AppServer& server = *other.front()->appServer();
    while (running.elapsed() < kAttackSeconds * 1000) {
        QElapsedTimer clock;
        clock.start();
        std::vector<platform::Variant> none;
        try {
            server.invoke(QStringLiteral("BuscarFechaServidor"), none);
        } catch (const platform::Exception&) {
            ++failures;
        }
        empty.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        clock.restart();
        try {
            server.getRecords(QStringLiteral("DtsPTemporal"), statement(QStringLiteral("select 1 as n")));
        } catch (const platform::Exception&) {
            ++failures;
        }
        selectOne.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        QThread::msleep(20);
    }
    attack.stop();
    std::printf("pool: %d sessions of %lld users run statements of their whole limit (%d ms) for %d s:\n", kAttackers,
                static_cast<long long>(kAttackingUsers.size()), kStatementMs, kAttackSeconds);
    printLatencies("another user's empty call:", Latencies(std::move(empty)), 0.25);
    printLatencies("another user's SELECT 1 (DtsPTemporal):", Latencies(std::move(selectOne)), 1.0);
    std::printf("  the other user's failed calls: %d\n", failures);
    std::printf("  the attackers' longest call: %lld ms (goal <= %d ms), %d calls, %d refused\n",
                static_cast<long long>(attack.longest()), kStatementMs + 1000, attack.calls(), attack.refused());
    return failures == 0;
}

void memoryAttack(const DemoServer& demo)
{
    AppServerProcess network(demo.backendSetting());
    const auto sessions = attackers(demo, network.address());
    const double before = network.residentMegabytes();
    {
        Attack attack(sessions, QStringLiteral("select a.*, b.*, c.* from bi_emple a, bi_emple b, bi_emple c"));
        QThread::sleep(static_cast<unsigned long>(kAttackSeconds));
        attack.stop();
        std::printf("memory: %d sessions read three-way cross joins of the employees for %d s (%d calls, %d refused: %s):\n",
                    kAttackers, kAttackSeconds, attack.calls(), attack.refused(), qPrintable(attack.firstRefusal().left(60)));
    }
    std::printf("  server before %.0f MB, peak %.0f MB (goal < 600)\n", before, network.peakMegabytes());
    QThread::sleep(static_cast<unsigned long>(kAfterSeconds));
    std::printf("  %d s after: %.0f MB (goal < 150)\n", kAfterSeconds, network.residentMegabytes());
}

bool silentConnections(const DemoServer& demo)
{
    const int kSilent = bench_support::quick() ? 100 : 1000;
    const int kLogins = bench_support::quick() ? 2 : 10;
    // The usual limit of a service's descriptors.
    AppServerProcess network(demo.backendSetting(), {}, 1024);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<quint16>(network.address().section(u':', 1).toUInt()));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    std::vector<int> silent;
    for (int count = 0; count < kSilent; ++count) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            std::fprintf(stderr, "silent connection %d could not be made\n", count);
            break;
        }
        silent.push_back(socket);
    }
    int admitted = 0;
    std::vector<double> seconds;
    for (int login = 0; login < kLogins; ++login) {
        QElapsedTimer clock;
        clock.start();
        try {
            test_support::loggedInClients(demo, network.address(), 1, kOtherUser);
            ++admitted;
        } catch (const platform::Exception&) {
        }
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    const Latencies latencies(std::move(seconds));
    std::printf("silent: %zu connections that say nothing, then %d logins: %d got in (goal %d), p50 %.0f ms, slowest %.0f ms\n",
                silent.size(), kLogins, admitted, kLogins, latencies.percentile(0.5) * 1e3,
                latencies.percentile(1.0) * 1e3);
    for (const int socket : silent)
        ::close(socket);
    return admitted == kLogins;
}

void guessers(const DemoServer& demo)
{
    constexpr int kGuessers = 32;
    const int kSeconds = bench_support::quick() ? 2 : 20;
    AppServerProcess network(demo.backendSetting());
    std::atomic<bool> done{false};
    std::atomic<int> checked{0};
    std::atomic<int> turnedAway{0};
    std::vector<std::thread> threads;
    // Every guesser's connection reads the same launch: the user with a wrong credential.
    demo.launchAs(kOtherUser, QStringLiteral("no-es-la-clave"));
    gStProtocolo = QStringLiteral("DCOM");
    gStServidor = network.address();
    for (int guesser = 0; guesser < kGuessers; ++guesser) {
        threads.emplace_back([&] {
            SDCOMConnection connection;
            connection.ConfigurarDesdeSesion();
            connection.setConnected(true);
            while (!done) {
                try {
                    ProgramLogin(connection);
                } catch (const platform::Exception& error) {
                    if (error.message().contains(QStringLiteral("Demasiados inicios de sesión")))
                        ++turnedAway;
                    else
                        ++checked;
                }
            }
        });
    }
    QThread::sleep(static_cast<unsigned long>(kSeconds));
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    std::printf("logins: %d guessers of one credential for %d s: %.0f guesses checked a minute (goal about 15), "
                "%d turned away unchecked, server peak %.0f MB\n",
                kGuessers, kSeconds, checked * 60.0 / kSeconds, turnedAway.load(), network.peakMegabytes());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList attacks;
    for (int index = 2; index < argc; ++index)
        attacks.append(QString::fromLocal8Bit(argv[index]));
    if (attacks.isEmpty())
        attacks = {QStringLiteral("pool"), QStringLiteral("memory"), QStringLiteral("silent"), QStringLiteral("logins")};
    const std::unique_ptr<DemoServer> demo = bench_support::demoServer(argc, argv, 5);
    std::printf("varsel-appserver: %s\n", qPrintable(AppServerProcess::program()));
    bool held = true;
    for (const QString& attack : attacks) {
        if (attack == QStringLiteral("pool"))
            held = poolAttack(*demo) && held;
        else if (attack == QStringLiteral("memory"))
            memoryAttack(*demo);
        else if (attack == QStringLiteral("silent"))
            held = silentConnections(*demo) && held;
        else if (attack == QStringLiteral("logins"))
            guessers(*demo);
        std::fflush(stdout);
    }
    return held ? 0 : 1;
}
