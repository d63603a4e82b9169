#include "platform/shell/DesktopOpener.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

namespace platform::shell {

namespace {

// The opener's command line without the file; empty when there is nothing to hand to.
QStringList openerCommand()
{
    const QString named = qEnvironmentVariable("VARSEL_OPENER").trimmed();
    if (!named.isEmpty())
        return QProcess::splitCommand(named);
    // A program drawn off the screen (batch runs, tests) has no desktop to show a file on.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    return {QStringLiteral("xdg-open")};
}

} // namespace

bool hasDesktopOpener()
{
    return !openerCommand().isEmpty();
}

bool openWithDesktop(const QString& fileName, std::chrono::milliseconds answerTime)
{
    QStringList command = openerCommand();
    if (command.isEmpty())
        return false;
    // The application owns the opener: one still running after this returns goes on
    // with the program it started, and is deleted once it ends.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(command.takeFirst());
    opener->setArguments(command << fileName);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    if (!opener->waitForFinished(static_cast<int>(answerTime.count())))
        return true;
    return opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
}

} // namespace platform::shell
