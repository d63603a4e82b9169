// The SMTP client against real SMTP servers on loopback: what the settings of section
// CORREO make of the connection, what the receiver parses out of the message, and what a
// line break in a user's text can and cannot do.

#include "platform/mail/MailErrors.h"
#include "platform/mail/MailSettings.h"
#include "platform/mail/SmtpClient.h"

#include "support/SmtpPeer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace platform::mail;
using test_support::SmtpPeer;

namespace {

const QString kLogin = QStringLiteral("jperez@orvalia.test");

class SmtpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = std::make_unique<SmtpPeer>(kLogin); }
    static void TearDownTestSuite() { peer_.reset(); }
    void SetUp() override { peer_->forget(); }

    // The settings as the suite's file gives them, for one of the peer's servers.
    MailSettings settings(const QString& server, const char* useSsl, const char* useTls, const char* exchange,
                          int connectTimeout = 15) const
    {
        const QString file = folder_.filePath(QStringLiteral("Textos.ini"));
        QFile ini(file);
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[CORREO]\r\nSERVIDOR=127.0.0.1\r\nPORT=%1\r\nUSEASSL=%2\r\nUSETLS=%3\r\n"
                                 "USEAEXCHANGE=%4\r\nCERTIFICADO=%5\r\nESPERACONEXION=%6\r\n")
                      .arg(peer_->port(server))
                      .arg(QString::fromLatin1(useSsl), QString::fromLatin1(useTls), QString::fromLatin1(exchange),
                           peer_->authorityFile())
                      .arg(connectTimeout)
                      .toUtf8());
        ini.close();
        return readMailSettings(file);
    }

    static MailMessage message()
    {
        MailMessage mail;
        mail.from = {QStringLiteral("Juan Pérez"), kLogin};
        mail.to = {QStringLiteral("mgomez@orvalia.test")};
        mail.subject = QStringLiteral("Revisión de contratos");
        mail.bodyLines = {QString(), QStringLiteral("1: Año nuevo, señor Muñoz")};
        return mail;
    }

    static MailCredentials credentials() { return {peer_->login(), peer_->password()}; }

    // The message's error, or none when it was sent.
    static std::optional<QString> send(const MailSettings& settings, const MailMessage& mail,
                                       const MailCredentials& login = credentials())
    {
        try {
            sendMail(settings, login, mail);
            return std::nullopt;
        } catch (const EMailError& error) {
            return error.message();
        }
    }

    // No AUTH command, and neither half of the login, ever crossed a clear connection.
    static void expectNoLoginInClear()
    {
        const QByteArray login = peer_->login().toUtf8().toBase64();
        const QByteArray password = peer_->password().toUtf8().toBase64();
        for (const QJsonValue& value : peer_->commands()) {
            const QJsonObject command = value.toObject();
            if (command.value(u"encrypted").toBool())
                continue;
            const QString line = command.value(u"line").toString();
            EXPECT_FALSE(line.startsWith(u"AUTH", Qt::CaseInsensitive)) << line.toStdString();
            EXPECT_NE(line.toLatin1(), login);
            EXPECT_NE(line.toLatin1(), password);
        }
    }

    static inline std::unique_ptr<SmtpPeer> peer_;
    QTemporaryDir folder_;
};

enum class Outcome { OverTlsWithLogin, OverTlsWithoutLogin, ClearWithoutLogin, Refused };

struct ConnectionCase {
    const char* name;
    const char* useSsl;
    const char* useTls;
    const char* exchange;
    const char* server;
    Outcome outcome;
    const char* refusal = ""; // part of the message when refused
    int connectTimeout = 15;
};

const ConnectionCase kConnectionCases[] = {
    {"no TLS and a login: the password is not sent in clear", "N", "N", "N", "clear", Outcome::Refused,
     "no se envía por una conexión sin cifrar"},
    {"no TLS and a login, to a server that offers STARTTLS", "N", "N", "N", "starttls", Outcome::Refused,
     "no se envía por una conexión sin cifrar"},
    {"no TLS, no login, to a clear server", "N", "N", "S", "clear", Outcome::ClearWithoutLogin},
    {"no TLS, no login, to a server that offers STARTTLS", "N", "N", "S", "starttls", Outcome::ClearWithoutLogin},
    {"no TLS to a server that speaks TLS first: the connect times out", "N", "N", "S", "smtps", Outcome::Refused,
     "Imposible conectar con el servidor \"127.0.0.1\"\r", 1},
    {"STARTTLS with a login", "N", "S", "N", "starttls", Outcome::OverTlsWithLogin},
    {"STARTTLS without a login", "N", "S", "S", "starttls", Outcome::OverTlsWithoutLogin},
    {"STARTTLS to a server that does not offer it", "N", "S", "N", "clear", Outcome::Refused,
     "no ofrece STARTTLS o lo rechazó"},
    {"STARTTLS, no login, to a server that does not offer it", "N", "S", "S", "clear", Outcome::Refused,
     "no ofrece STARTTLS o lo rechazó"},
    {"STARTTLS to a certificate for another host", "N", "S", "N", "starttls-host", Outcome::Refused,
     "No se pudo verificar el certificado del servidor"},
    {"STARTTLS to a self-signed certificate", "N", "S", "N", "starttls-self", Outcome::Refused,
     "No se pudo verificar el certificado del servidor"},
    {"implicit TLS with a login", "S", "N", "N", "smtps", Outcome::OverTlsWithLogin},
    {"implicit TLS without a login", "S", "N", "S", "smtps", Outcome::OverTlsWithoutLogin},
    {"implicit TLS to a certificate for another host", "S", "N", "N", "smtps-host", Outcome::Refused,
     "No se pudo verificar el certificado del servidor"},
    {"implicit TLS to a self-signed certificate", "S", "N", "S", "smtps-self", Outcome::Refused,
     "No se pudo verificar el certificado del servidor"},
    {"implicit TLS to a clear server", "S", "N", "N", "clear", Outcome::Refused,
     "Imposible conectar con el servidor \"127.0.0.1\"\r"},
    {"both: TLS from the first byte", "S", "S", "N", "smtps", Outcome::OverTlsWithLogin},
    {"both, no login", "S", "S", "S", "smtps", Outcome::OverTlsWithoutLogin},
    {"both, to a server that wants STARTTLS", "S", "S", "N", "starttls", Outcome::Refused,
     "Imposible conectar con el servidor \"127.0.0.1\"\r"},
};

TEST_F(SmtpClient, TheSettingsDecideTlsAndLoginAndNoLoginEverCrossesAClearConnection)
{
    for (const ConnectionCase& row : kConnectionCases) {
        SCOPED_TRACE(row.name);
        peer_->forget();
        const std::optional<QString> refusal =
            send(settings(QString::fromLatin1(row.server), row.useSsl, row.useTls, row.exchange, row.connectTimeout),
                 message());
        const QJsonArray received = peer_->messages();
        if (row.outcome == Outcome::Refused) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_TRUE(refusal->contains(QString::fromUtf8(row.refusal))) << refusal->toStdString();
            EXPECT_TRUE(received.isEmpty());
        } else {
            ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
            ASSERT_EQ(received.size(), 1);
            const QJsonObject mail = received.first().toObject();
            EXPECT_EQ(mail.value(u"encrypted").toBool(), row.outcome != Outcome::ClearWithoutLogin);
            EXPECT_EQ(mail.value(u"authenticated").toBool(), row.outcome == Outcome::OverTlsWithLogin);
        }
        expectNoLoginInClear();
    }
}

TEST_F(SmtpClient, AWrongPasswordIsTheServersRefusalToConnect)
{
    const std::optional<QString> refusal =
        send(settings(QStringLiteral("starttls"), "N", "S", "N"), message(), {peer_->login(), QStringLiteral("otra")});
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->startsWith(u"Imposible conectar con el servidor \"127.0.0.1\"\r")) << refusal->toStdString();
    EXPECT_TRUE(refusal->contains(u"rechazó el usuario o la contraseña")) << refusal->toStdString();
    EXPECT_FALSE(refusal->contains(u"otra"));
    EXPECT_TRUE(peer_->messages().isEmpty());
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST_F(SmtpClient, TheReceiverReadsSubjectSenderRecipientBodyAndAttachmentsAsSent)
{
    QTemporaryDir files;
    const QString pdf = files.filePath(QStringLiteral("planta-de-personal.pdf"));
    const QString sheet = files.filePath(QStringLiteral("Añadidos según acta.xlsx"));
    QByteArray binary;
    for (int i = 0; i < 70'000; ++i)
        binary.append(static_cast<char>((i * 31) % 256));
    for (const auto& [path, bytes] : {std::pair{pdf, binary}, std::pair{sheet, QByteArray("PK\x03\x04\r\n.\r\n", 11)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    MailMessage mail = message();
    // A line of a lone dot would end the data of a careless client.
    mail.bodyLines << QStringLiteral(".") << QStringLiteral("Texto: ¿Cuándo? ¡Mañana!") << QString();
    mail.attachmentPaths = {pdf, sheet};

    ASSERT_EQ(send(settings(QStringLiteral("starttls"), "N", "S", "N"), mail), std::nullopt);

    const QJsonArray received = peer_->messages();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject got = received.first().toObject();
    EXPECT_EQ(got.value(u"subject").toString(), QStringLiteral("Revisión de contratos"));
    EXPECT_EQ(got.value(u"from_name").toString(), QStringLiteral("Juan Pérez"));
    EXPECT_EQ(got.value(u"from_address").toString(), kLogin);
    EXPECT_EQ(got.value(u"envelope_from").toString(), kLogin);
    EXPECT_EQ(got.value(u"to").toArray(), QJsonArray{QStringLiteral("mgomez@orvalia.test")});
    EXPECT_EQ(got.value(u"envelope_to").toArray(), QJsonArray{QStringLiteral("mgomez@orvalia.test")});
    QJsonArray lines;
    for (const QString& line : mail.bodyLines)
        lines.append(line);
    EXPECT_EQ(got.value(u"body_lines").toArray(), lines);
    const QJsonArray attachments = got.value(u"attachments").toArray();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].toObject().value(u"filename").toString(), QStringLiteral("planta-de-personal.pdf"));
    EXPECT_EQ(attachments[0].toObject().value(u"sha256").toString().toLatin1(), sha256(binary));
    EXPECT_EQ(attachments[1].toObject().value(u"filename").toString(), QStringLiteral("Añadidos según acta.xlsx"));
    EXPECT_EQ(attachments[1].toObject().value(u"sha256").toString().toLatin1(),
              sha256(QByteArray("PK\x03\x04\r\n.\r\n", 11)));
}

TEST_F(SmtpClient, ALineBreakInASubjectOrNameStaysInsideItsHeaderAndInAnAddressRefusesTheMessage)
{
    struct Injection {
        const char* name;
        QString subject;
        QString senderName;
        QString sender;
        QString recipient;
        bool refused;
    };
    const QString intruder = QStringLiteral("intruso@otro.example");
    const Injection cases[] = {
        {"a header in the subject", u"Tema\r\nBcc: intruso@otro.example"_qs, u"Juan"_qs, kLogin, u"mgomez@orvalia.test"_qs,
         false},
        {"a bare line feed in the subject", u"Tema\nBcc: intruso@otro.example"_qs, u"Juan"_qs, kLogin,
         u"mgomez@orvalia.test"_qs, false},
        {"a header in the sender's name", u"Tema"_qs, u"Juan\r\nBcc: intruso@otro.example"_qs, kLogin,
         u"mgomez@orvalia.test"_qs, false},
        {"a quote in the sender's name", u"Tema"_qs, u"Juan\" <intruso@otro.example>"_qs, kLogin,
         u"mgomez@orvalia.test"_qs, false},
        {"a command in the recipient", u"Tema"_qs, u"Juan"_qs, kLogin,
         u"mgomez@orvalia.test>\r\nRCPT TO:<intruso@otro.example"_qs, true},
        {"a header in the recipient", u"Tema"_qs, u"Juan"_qs, kLogin, u"mgomez@orvalia.test\r\nBcc: intruso@otro.example"_qs,
         true},
        {"a second recipient by comma", u"Tema"_qs, u"Juan"_qs, kLogin, u"mgomez@orvalia.test, intruso@otro.example"_qs,
         true},
        {"a command in the sender's address", u"Tema"_qs, u"Juan"_qs, kLogin + u">\r\nRCPT TO:<intruso@otro.example"_qs,
         u"mgomez@orvalia.test"_qs, true},
    };
    for (const Injection& row : cases) {
        SCOPED_TRACE(row.name);
        peer_->forget();
        MailMessage mail = message();
        mail.subject = row.subject;
        mail.from = {row.senderName, row.sender};
        mail.to = {row.recipient};
        const std::optional<QString> refusal = send(settings(QStringLiteral("starttls"), "N", "S", "N"), mail);
        for (const QJsonValue& command : peer_->commands())
            EXPECT_FALSE(command.toObject().value(u"line").toString().startsWith(u"RCPT TO:<intruso"));
        const QJsonArray received = peer_->messages();
        if (row.refused) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_TRUE(refusal->contains(u"no es válida")) << refusal->toStdString();
            EXPECT_TRUE(peer_->commands().isEmpty());
            continue;
        }
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
        ASSERT_EQ(received.size(), 1);
        const QJsonObject got = received.first().toObject();
        QStringList headers;
        for (const QJsonValue& header : got.value(u"headers").toArray())
            headers << header.toString();
        EXPECT_EQ(headers.join(u' ').toStdString(), "Content-Type Mime-Version Date From To Subject");
        EXPECT_EQ(got.value(u"envelope_to").toArray(), QJsonArray{u"mgomez@orvalia.test"_qs});
        EXPECT_EQ(got.value(u"from_address").toString(), kLogin);
        EXPECT_FALSE(got.value(u"to").toArray().contains(intruder));
    }
}

TEST_F(SmtpClient, AMissingAttachmentOrRecipientFailsTheSendWithoutConnecting)
{
    MailMessage missingFile = message();
    missingFile.attachmentPaths = {folder_.filePath(QStringLiteral("no-existe.pdf"))};
    MailMessage noRecipient = message();
    noRecipient.to.clear();
    for (const MailMessage& mail : {missingFile, noRecipient}) {
        SCOPED_TRACE(mail.to.isEmpty() ? "no recipient" : "missing attachment");
        try {
            sendMail(settings(QStringLiteral("starttls"), "N", "S", "N"), credentials(), mail);
            ADD_FAILURE() << "sent";
        } catch (const EMailSendError& error) {
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
    EXPECT_TRUE(peer_->commands().isEmpty());
}

} // namespace
