/*
 * Runs the server program as a child process and watches it from outside, through signals, its log
 * file and Linux's /proc. The constructor returns only once the child has printed its address on
 * standard output, so callers can connect straight away. Standard error goes to a temporary file,
 * which the log methods read again at each call. The figures on memory, processor time and
 * descriptors are read from /proc under the child's process id at the moment of the call.
 */
#include "AppServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <functional>
#include <stdexcept>

#include <sys/resource.h>

namespace test_support {

AppServerProcess::AppServerProcess(const QString& database, const QStringList& extraArguments, int descriptorLimit)
{
    // A bare path gets the prefix, so "demo.db" becomes "sqlite:demo.db"; "postgresql:host=db"
    // passes unchanged.
    const bool setting = database.startsWith(QStringLiteral("sqlite:")) || database.startsWith(QStringLiteral("postgresql:"));
    // QTemporaryFile has a file name only once opened, and the child needs that name before it
    // starts.
    if (!log_.open())
        throw std::runtime_error("no file for the log of varsel-appserver");
    process_.setStandardErrorFile(log_.fileName());
    if (descriptorLimit > 0) {
        // Runs in the child between fork and exec, so the test's own limit stays as it was.
        process_.setChildProcessModifier([descriptorLimit] {
            const rlimit limit{static_cast<rlim_t>(descriptorLimit), static_cast<rlim_t>(descriptorLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    process_.start(program(),
                   QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                               setting ? database : QStringLiteral("sqlite:") + database}
                       + extraArguments);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // The line may come in pieces, so output gathers until a newline; the 200 ms waits let the
    // loop notice the 20 s limit.
    while (!output.contains('\n') && clock.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(200);
        output += process_.readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(output).section(u'\n', 0, 0);
    const QString prefix = QStringLiteral("varsel-appserver escuchando en ");
    if (!line.startsWith(prefix)) {
        // No destructor runs for a constructor that throws, so the child is ended here, before its
        // log is read for the message.
        process_.kill();
        process_.waitForFinished(5000);
        throw std::runtime_error("varsel-appserver did not start: " + log().toStdString());
    }
    address_ = line.mid(prefix.size()).trimmed();
}

AppServerProcess::~AppServerProcess()
{
    if (running())
        stop(SIGTERM);
}

int AppServerProcess::stop(int signal, int timeoutMs)
{
    if (running())
        ::kill(static_cast<pid_t>(process_.processId()), signal);
    // waitForFinished also returns false for a child that had already ended; only one still
    // running counts as a timeout.
    if (!process_.waitForFinished(timeoutMs) && running())
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

namespace {

// The state letter of /proc/PID/task/TID/stat: the field after the command's closing parenthesis.
char threadState(const QString& statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return 'X'; // the thread has gone
    const QByteArray stat = file.readAll();
    // The command's name may itself hold parentheses, so the last one counts: "12 (a) b) S 1"
    // gives 'S'.
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
}

} // namespace

void AppServerProcess::suspend()
{
    const auto pid = static_cast<pid_t>(process_.processId());
    ::kill(pid, SIGSTOP);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        bool allStopped = true;
        // Threads are listed anew on each pass, and a single one not yet stopped, or unreadable
        // ('?'), means another pass.
        for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const char state = threadState(tasks.filePath(thread + QStringLiteral("/stat")));
            allStopped = allStopped && (state == 'T' || state == 't' || state == 'X');
        }
        if (allStopped)
            return;
        QThread::msleep(1);
    }
    throw std::runtime_error("varsel-appserver did not stop on SIGSTOP");
}

qint64 AppServerProcess::processorNanoseconds() const
{
    // The first field of each thread's schedstat: its time on a processor, in nanoseconds.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process_.processId()));
    qint64 total = 0;
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(thread + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').first().toLongLong();
    }
    return total;
}

void AppServerProcess::resume()
{
    ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

double AppServerProcess::statusMegabytes(const QByteArray& field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS: 20480 kB" gives 20.0; a field that is not there gives 0.0.
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0.0;
}

double AppServerProcess::peakMegabytes() const { return statusMegabytes("VmHWM:"); }

double AppServerProcess::residentMegabytes() const { return statusMegabytes("VmRSS:"); }

QString AppServerProcess::program()
{
    return qEnvironmentVariable("VARSEL_APPSERVER_PROGRAM", QStringLiteral(VARSEL_APPSERVER_PROGRAM));
}

namespace {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it is tried at least once even with a timeout
    // of 0.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

bool AppServerProcess::waitForLog(const QRegularExpression& pattern, int timeoutMs)
{
    // The whole log is searched each time, so a match written before the call counts too.
    return waitUntil([&] { return log().contains(pattern); }, timeoutMs);
}

bool AppServerProcess::waitForDescriptors(int atMost, int timeoutMs) const
{
    return waitUntil([&] { return openDescriptors() <= atMost; }, timeoutMs);
}

int AppServerProcess::openDescriptors() const
{
    // Sockets and pipes appear here as links to no real path, which QDir lists only with
    // QDir::System.
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(process_.processId()))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

QString AppServerProcess::log()
{
    QFile file(log_.fileName());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace test_support
