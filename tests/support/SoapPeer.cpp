/*
 * Runs a Python SOAP server as a child process and learns its port from the first line it prints,
 * so a constructed object has a server that has announced itself. The destructor closes the
 * child's input, waits for it to exit and kills it if that takes too long.
 */
#include "SoapPeer.h"

#include <stdexcept>

namespace test_support {
namespace {

// The schemas of every operation are compiled before the port is announced.
constexpr int kStartMilliseconds = 30'000;
constexpr int kStopMilliseconds = 10'000;

} // namespace

SoapPeer::SoapPeer(const QStringList& arguments)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KPSLISTA_SOAP_PEER_SCRIPT)} + arguments);
    QByteArray announced;
    // The line may arrive in pieces, so output is collected up to the newline; the time limit
    // applies to each wait, not to the whole start.
    while (!announced.contains('\n')) {
        if (!process_.waitForReadyRead(kStartMilliseconds))
            throw std::runtime_error("the SOAP peer did not start: " + process_.errorString().toStdString());
        announced += process_.readAll();
    }
    const QByteArray line = announced.left(announced.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("the SOAP peer said " + line.toStdString());
    port_ = line.mid(5).toInt();
}

SoapPeer::~SoapPeer()
{
    // End of its input ends the server.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kStopMilliseconds)) {
        process_.kill();
        process_.waitForFinished(kStopMilliseconds);
    }
}

QString SoapPeer::address(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

} // namespace test_support
