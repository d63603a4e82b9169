#pragma once
// The document services' SOAP server (soap_peer.py, on Debian's Python) on a free
// loopback port, for as long as this object lives.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace test_support {

class SoapPeer {
public:
    // Extra arguments of the server: "--tls CERTIFICATE KEY" for HTTPS.
    explicit SoapPeer(const QStringList& arguments = {});
    ~SoapPeer();
    SoapPeer(const SoapPeer&) = delete;
    SoapPeer& operator=(const SoapPeer&) = delete;

    // "http://127.0.0.1:<port>" + path ("/httprio", "/mtom", "/hostile/<kind>").
    QString address(const QString& path) const;
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// The tests of a suite share one peer, started before the first and stopped after the last.
class SoapPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = std::make_unique<SoapPeer>(); }
    static void TearDownTestSuite() { peer_.reset(); }
    static const SoapPeer& peer() { return *peer_; }

private:
    static inline std::unique_ptr<SoapPeer> peer_;
};

} // namespace test_support
