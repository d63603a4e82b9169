#pragma once
// varsel-appserver as a test or a benchmark runs it: the real program, started on
// 127.0.0.1 with a free port on a database, stopped (SIGTERM) when the object goes.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QString>
#include <QStringList>

namespace test_support {

class AppServerProcess {
public:
    // The database is a file of the embedded engine, or a setting as --database takes it
    // ("sqlite:FILE", "postgresql:KEYWORDS", what DemoServer::backendSetting gives). Waits
    // until the program says where it listens; throws std::runtime_error, with the
    // program's log, when it does not start. A descriptorLimit other than 0 is the
    // program's RLIMIT_NOFILE, soft and hard, from its start.
    explicit AppServerProcess(const QString& database, const QStringList& extraArguments = {}, int descriptorLimit = 0);
    ~AppServerProcess();
    AppServerProcess(const AppServerProcess&) = delete;
    AppServerProcess& operator=(const AppServerProcess&) = delete;

    // "127.0.0.1:PORT", as a client names the server.
    const QString& address() const { return address_; }
    bool running() const { return process_.state() == QProcess::Running; }

    // Sends the signal and waits up to timeoutMs for the exit; the exit code, or -1 when
    // it did not exit in time or crashed.
    int stop(int signal, int timeoutMs = 10000);
    // SIGSTOP, and back only once every thread of the program is stopped: a stop still on
    // its way would let the program answer the very call meant to find it stalled.
    void suspend();
    void resume();
    // The processor time the program's threads have used so far, in nanoseconds.
    qint64 processorNanoseconds() const;
    // What the program wrote to standard error so far.
    QString log();
    // The most memory the program has held so far (VmHWM), and what it holds now (VmRSS),
    // in megabytes.
    double peakMegabytes() const;
    double residentMegabytes() const;
    // Whether the log came to hold a match within timeoutMs.
    bool waitForLog(const QRegularExpression& pattern, int timeoutMs = 20000);
    // The descriptors the program has open, and whether they came down to atMost within timeoutMs.
    int openDescriptors() const;
    bool waitForDescriptors(int atMost, int timeoutMs = 30000) const;

    // The program's path, to run it otherwise than as a server that starts: this tree's,
    // or $VARSEL_APPSERVER_PROGRAM (a benchmark that measures another build's).
    static QString program();

private:
    double statusMegabytes(const QByteArray& field) const;

    QProcess process_;
    QString address_;
    QTemporaryFile log_; // standard error goes to a file, so that a long log never blocks the program
};

} // namespace test_support
