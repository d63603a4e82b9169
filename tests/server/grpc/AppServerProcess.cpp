#include "AppServerProcess.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <stdexcept>

namespace test_support {

AppServerProcess::AppServerProcess(const QString& databasePath, const QStringList& extraArguments)
{
    if (!log_.open())
        throw std::runtime_error("no file for the log of varsel-appserver");
    process_.setStandardErrorFile(log_.fileName());
    process_.start(QStringLiteral(VARSEL_APPSERVER_PROGRAM),
                   QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                               QStringLiteral("sqlite:") + databasePath}
                       + extraArguments);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains('\n') && clock.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(200);
        output += process_.readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(output).section(u'\n', 0, 0);
    const QString prefix = QStringLiteral("varsel-appserver escuchando en ");
    if (!line.startsWith(prefix)) {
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
    if (!process_.waitForFinished(timeoutMs) && running())
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString AppServerProcess::log()
{
    QFile file(log_.fileName());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace test_support
