#pragma once
// The document services' SOAP server (soap_peer.py, on Debian's Python) on a free
// loopback port, for as long as this object lives.

#include <QProcess>
#include <QString>

namespace test_support {

class SoapPeer {
public:
    SoapPeer();
    ~SoapPeer();
    SoapPeer(const SoapPeer&) = delete;
    SoapPeer& operator=(const SoapPeer&) = delete;

    // "http://127.0.0.1:<port>" + path ("/httprio", "/mtom", "/hostile/<kind>").
    QString address(const QString& path) const;

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace test_support
