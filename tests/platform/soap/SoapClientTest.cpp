/*
 * Runs the SOAP client against a scripted peer that answers badly, against a closed port and over
 * TLS, and checks which error comes out and with what text. The probe interface supplies one
 * operation for the calls, and the peer picks its answer from the path of the address. The TLS
 * test first makes its own certificates with the openssl command, then starts a peer with them.
 * Address classification and the size bound on envelope values are checked directly, with no
 * connection.
 */
#include "platform/soap/HttpTransport.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapEnvelope.h"
#include "platform/soap/SoapErrors.h"
#include "support/QtPrinters.h"
#include "support/SoapPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace {

using platform::soap::ESoapError;
using platform::soap::ESoapFault;
using platform::soap::SoapClient;
using platform::soap::SoapElement;
using platform::soap::SoapInterface;
using platform::soap::SoapSettings;

// The hostile answers do not look at the request: one operation is enough.
const SoapInterface& probe()
{
    // Built at the first call and shared afterwards, so the reference stays valid for the clients
    // made from it.
    static const SoapInterface service = [] {
        platform::soap::SoapOperation call;
        call.name = QStringLiteral("Call");
        return SoapInterface{QStringLiteral("IProbe"), QStringLiteral("urn:probe"), {call}};
    }();
    return service;
}

// The highest resident size the process has reached so far, which Linux gives in kilobytes. It
// never goes down, so the difference of two readings is how far the peak rose between them.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HostileResponses : public test_support::SoapPeerTest {};

struct HostileCase {
    const char* kind;
    const char* message;
};

// Sends one call per kind of answer and checks three things about it: the text of the error, the
// time taken and, over all the cases together, the growth of memory.
TEST_F(HostileResponses, eachIsRefusedWithItsMessageWithinTheTimeoutAndBoundedMemory)
{
    // The messages are fragments looked for inside the error's text, so what surrounds them may
    // change freely.
    const HostileCase cases[] = {
        {"external-entity", "declaración de tipo de documento (DTD)"},
        {"billion-laughs", "declaración de tipo de documento (DTD)"},
        {"dtd", "declaración de tipo de documento (DTD)"},
        {"huge-length", "supera el tamaño máximo admitido (1048576 bytes)"},
        {"endless", "supera el tamaño máximo admitido (1048576 bytes)"},
        {"malformed", "XML mal formado"},
        {"fault", "El servicio respondió con un error (s:Server): Documento no encontrado"},
        {"not-found", "respondió con el estado HTTP 404"},
        {"silent", "no respondió en 2 segundos"},
    };
    SoapSettings settings;
    // Both limits reappear in the expected messages: 2000 ms as "2 segundos" and 1024 * 1024 as
    // 1048576 bytes.
    settings.timeoutMilliseconds = 2000;
    settings.maxResponseBytes = 1024 * 1024;
    const long peakBefore = peakResidentKilobytes();
    for (const HostileCase& hostile : cases) {
        SCOPED_TRACE(hostile.kind);
        const SoapClient client(probe(), peer().address(QStringLiteral("/hostile/") + QLatin1String(hostile.kind)),
                                settings);
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            // Every case has to throw; coming back from the call is the failure.
            client.call(QStringLiteral("Call"), client.request(QStringLiteral("Call")));
            ADD_FAILURE() << "accepted";
        } catch (const ESoapError& error) {
            // The "fault" case lands here too, so a fault must stay catchable as a plain
            // ESoapError.
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(hostile.message))) << error.message().toStdString();
        }
        // The timeout bounds every case; a margin for a loaded machine.
        EXPECT_LT(elapsed.elapsed(), settings.timeoutMilliseconds + 3000);
    }
    const long growth = peakResidentKilobytes() - peakBefore;
    RecordProperty("peak_resident_growth_kb", std::to_string(growth));
    std::printf("peak resident growth during the hostile responses: %ld KiB\n", growth);
    // The bound is 64 MiB, against answers limited to 1 MiB: room for the allocator and the
    // libraries, but not for an answer that expands or never ends.
    EXPECT_LT(growth, 64 * 1024);
}

// The fault's code and text are available as separate values, beside the combined message checked
// above.
TEST_F(HostileResponses, aFaultCarriesItsCodeAndText)
{
    const SoapClient client(probe(), peer().address(QStringLiteral("/hostile/fault")));
    try {
        client.call(QStringLiteral("Call"), client.request(QStringLiteral("Call")));
        FAIL() << "accepted";
    } catch (const ESoapFault& fault) {
        EXPECT_EQ(fault.faultCode(), QStringLiteral("s:Server"));
        EXPECT_EQ(fault.faultString(), QStringLiteral("Documento no encontrado"));
    }
}

TEST(SoapTransport, aClosedPortIsAConnectionFailure)
{
    // Port 9 (discard) has no listener on these machines.
    const SoapClient client(probe(), QStringLiteral("http://127.0.0.1:9/"));
    try {
        client.call(QStringLiteral("Call"), client.request(QStringLiteral("Call")));
        FAIL() << "accepted";
    } catch (const ESoapError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No se pudo conectar con el servicio http://127.0.0.1:9/."));
    }
}

TEST(SoapTransport, loopbackAddressesAreTold)
{
    // The whole 127.x.x.x range counts as loopback, not just 127.0.0.1. The host has to be an
    // address as a whole: "127.0.0.1.example.org" is a domain name that merely starts like one,
    // and "1270.0.0.1" is no such address.
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:8080/x", true}, {"http://127.8.9.10/", true},  {"http://localhost/", true},
        {"http://[::1]:80/", true},        {"http://192.0.2.1/", false},  {"http://127.0.0.1.example.org/", false},
        {"http://example.org/", false},    {"http://1270.0.0.1/", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(platform::soap::isLoopbackAddress(QString::fromLatin1(row.address)), row.loopback) << row.address;
    }
}

// A certificate authority of the test's own and a server certificate it signed for the
// name "localhost" only.
class TestCertificates {
public:
    // The order matters: the authority's key and certificate and the server's request must exist
    // before the last command, which signs the request and reads server.ext for the host name.
    TestCertificates()
    {
        QFile extensions(directory_.filePath(QStringLiteral("server.ext")));
        if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=DNS:localhost\n") < 0)
            throw std::runtime_error("cannot write the certificate extensions");
        // Closing flushes the text to disk, where the openssl process will read it.
        extensions.close();
        // The -nodes option leaves the key without a passphrase, so nothing stops to ask for one.
        // Two days of validity are plenty for files that go with their folder.
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Autoridad de prueba"});
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 "server.key", "-out", "server.csr", "-subj", "/CN=localhost"});
        openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    }

    // The files last as long as this object, as QTemporaryDir removes its folder on destruction.
    QString path(const char* name) const { return directory_.filePath(QString::fromLatin1(name)); }

private:
    void openssl(std::initializer_list<const char*> arguments) const
    {
        QStringList list;
        for (const char* argument : arguments)
            list << QString::fromUtf8(argument);
        QProcess process;
        // Lets the arguments name files without a path and keeps everything openssl writes inside
        // the temporary folder.
        process.setWorkingDirectory(directory_.path());
        process.start(QStringLiteral("openssl"), list);
        // A program that cannot start, one that takes over a minute and one that exits with an
        // error all end here, and the exception stops the test at its setup.
        if (!process.waitForFinished(60'000) || process.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
    }

    QTemporaryDir directory_;
};

TEST(SoapTransport, httpsVerifiesTheCertificateAndTheHostName)
{
    // Declared before the peer and so destroyed after it: the certificate files are there for as
    // long as the peer runs.
    const TestCertificates certificates;
    const test_support::SoapPeer peer({QStringLiteral("--tls"), certificates.path("server.pem"),
                                       certificates.path("server.key")});
    SoapSettings trusting;
    trusting.certificateAuthorityFile = certificates.path("ca.pem");
    const struct {
        const char* name;
        const char* host;
        SoapSettings settings;
        bool verified;
    } cases[] = {
        {"trusted authority, matching name", "localhost", trusting, true},
        {"authority not trusted", "localhost", SoapSettings{}, false},
        {"trusted authority, another name", "127.0.0.1", trusting, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const SoapClient client(probe(),
                                QStringLiteral("https://%1:%2/hostile/fault").arg(QLatin1String(row.host)).arg(peer.port()),
                                row.settings);
        // The fault is caught first because the handler for ESoapError would take it as well, and
        // the two mean opposite things here: a fault proves that the answer crossed the
        // connection.
        try {
            client.call(QStringLiteral("Call"), client.request(QStringLiteral("Call")));
            ADD_FAILURE() << "the fault did not arrive";
        } catch (const ESoapFault&) {
            // Over a verified connection the peer's fault arrives.
            EXPECT_TRUE(row.verified);
        } catch (const ESoapError& error) {
            EXPECT_FALSE(row.verified) << error.message().toStdString();
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se pudo verificar la conexión segura")))
                << error.message().toStdString();
        }
    }
}

// The bound is inclusive: a value of 2000 characters passes with a limit of 2000 and is refused
// with 1999.
TEST(SoapEnvelope, valuesLargerThanTheBoundAreRefused)
{
    SoapElement body;
    body.ns = QStringLiteral("urn:probe");
    body.name = QStringLiteral("CallResponse");
    body.add(QStringLiteral("urn:probe"), QStringLiteral("CallResult")).text = QString(2000, QLatin1Char('A'));
    const QByteArray envelope = platform::soap::writeEnvelope(body);
    EXPECT_EQ(platform::soap::readEnvelope(envelope, 2000).children.front().text.size(), 2000);
    EXPECT_THROW(platform::soap::readEnvelope(envelope, 1999), ESoapError);
}

} // namespace
