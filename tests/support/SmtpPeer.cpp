/*
 * Runs a Python SMTP server as a child process and reads what it received from files in a
 * temporary folder. The constructor returns only after the child has announced its ports and
 * authority file as one line of JSON, so port() can be used at once. messages() and commands()
 * read the folder anew on each call, and forget() deletes what they read.
 */
#include "SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace test_support {
namespace {

// Four RSA keys are made before the ports are announced.
constexpr int kStartMilliseconds = 60'000;
constexpr int kStopMilliseconds = 10'000;

QString freshPassword()
{
    // The fixed ending puts a character outside ASCII into every password.
    return QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("-ñ");
}

// A file that cannot be opened reads as empty, so commands() gives an empty array before anything
// has been logged.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SmtpPeer::SmtpPeer(const QString& login) : login_(login), password_(freshPassword())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SMTP_PEER_LOGIN"), login_);
    environment.insert(QStringLiteral("SMTP_PEER_PASSWORD"), password_);
    process_.setProcessEnvironment(environment);
    // The child's errors go to the test's own error output, leaving its standard output for the
    // announcement.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(KPSLISTA_SMTP_PEER_SCRIPT), folder_.path()});
    QByteArray announced;
    // The line may arrive in pieces, so reading goes on until its line feed. The time limit holds
    // for each wait, not for the total.
    while (!announced.contains('\n')) {
        if (!process_.waitForReadyRead(kStartMilliseconds))
            throw std::runtime_error("the SMTP peer did not start: " + process_.errorString().toStdString());
        announced += process_.readAll();
    }
    const QJsonObject ready = QJsonDocument::fromJson(announced.left(announced.indexOf('\n'))).object();
    ports_ = ready.value(QStringLiteral("ports")).toObject();
    authority_ = ready.value(QStringLiteral("authority")).toString();
    // Text that is not valid JSON parses to an empty object, so it ends up here too.
    if (ports_.isEmpty())
        throw std::runtime_error("the SMTP peer said " + announced.toStdString());
}

SmtpPeer::~SmtpPeer()
{
    // End of its input ends the servers.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kStopMilliseconds)) {
        process_.kill();
        process_.waitForFinished(kStopMilliseconds);
    }
}

int SmtpPeer::port(const QString& server) const
{
    // An unknown server name gives 0.
    return ports_.value(server).toInt();
}

QJsonArray SmtpPeer::messages() const
{
    QStringList names = QDir(folder_.path()).entryList({QStringLiteral("message-*.json")}, QDir::Files);
    // Takes 10 out of message-10.json; sorted as text, it would come before message-2.json.
    const auto number = [](const QString& name) { return name.section(u'-', 1).section(u'.', 0, 0).toInt(); };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
    QJsonArray messages;
    for (const QString& name : names)
        messages.append(QJsonDocument::fromJson(readAll(folder_.filePath(name))).object());
    return messages;
}

QJsonArray SmtpPeer::commands() const
{
    QJsonArray commands;
    for (const QByteArray& line : readAll(folder_.filePath(QStringLiteral("commands.jsonl"))).split('\n')) {
        if (!line.isEmpty())
            commands.append(QJsonDocument::fromJson(line).object());
    }
    return commands;
}

void SmtpPeer::forget()
{
    for (const QString& name : QDir(folder_.path()).entryList({QStringLiteral("message-*.json")}, QDir::Files))
        QFile::remove(folder_.filePath(name));
    QFile::remove(folder_.filePath(QStringLiteral("commands.jsonl")));
}

// Bound, then let go without listening: a connection there is refused.
int SmtpPeer::portNobodyListensOn()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays zero, which asks the system to pick a free one; getsockname then tells which
    // it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

} // namespace test_support
