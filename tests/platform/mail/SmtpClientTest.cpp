// The SMTP client against real SMTP servers on loopback: what the settings of section
// CORREO make of the connection, what the receiver parses out of the message, and what a
// line break in a user's text can and cannot do.

#include "platform/mail/MailErrors.h"
#include "platform/mail/MailSettings.h"
#include "platform/mail/SmtpClient.h"

#include "platform/sysinfo/SystemInfo.h"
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

// One address plays two parts: the peer is built with it as its login, and message() uses it as
// the sender. That is why from_address and envelope_from can be compared with it directly.
const QString kLogin = QStringLiteral("jperez@orvalia.test");

// The fixture keeps one SmtpPeer for the whole suite and a fresh temporary folder for each test. A
// test writes an INI file through settings(), sends with send() or sendFailure(), and then asks
// the peer which commands and messages arrived. What the peer recorded is shared state, so it has
// to be forgotten before a send whose records are counted.
class SmtpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = std::make_unique<SmtpPeer>(kLogin); }
    static void TearDownTestSuite() { peer_.reset(); }
    // Without this, commands and messages of an earlier test would still be on record, and checks
    // such as "one message received" or "no command at all" would judge the wrong send. Tests that
    // loop over cases repeat the call for each row.
    void SetUp() override { peer_->forget(); }

    // The settings as the suite's file gives them, for one of the peer's servers.
    MailSettings settings(const QString& server, const char* useSsl, const char* useTls, const char* exchange,
                          int connectTimeout = 15, const char* moreLines = "") const
    {
        return settingsFor(peer_->port(server), useSsl, useTls, exchange, connectTimeout, moreLines);
    }

    // Takes a bare port, so a test can also aim at one where no server of the peer listens;
    // settings() looks the port up by server name and comes here. Every call rewrites the same
    // file in the test's folder.
    MailSettings settingsFor(int port, const char* useSsl, const char* useTls, const char* exchange,
                             int connectTimeout = 15, const char* moreLines = "") const
    {
        const QString file = folder_.filePath(QStringLiteral("Textos.ini"));
        QFile ini(file);
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each arg() call fills the lowest-numbered markers left, so the order of the chain
        // matters: the port takes %1, the four strings take %2 to %5 in a single pass, the timeout
        // %6 and the extra lines %7. The extra lines start right after a line break and still
        // belong to section CORREO, and each must bring its own ending, as in
        // "TLSIMPLICITO=S\r\n".
        ini.write(QStringLiteral("[CORREO]\r\nSERVIDOR=127.0.0.1\r\nPORT=%1\r\nUSEASSL=%2\r\nUSETLS=%3\r\n"
                                 "USEAEXCHANGE=%4\r\nCERTIFICADO=%5\r\nESPERACONEXION=%6\r\n%7")
                      .arg(port)
                      .arg(QString::fromLatin1(useSsl), QString::fromLatin1(useTls), QString::fromLatin1(exchange),
                           peer_->authorityFile())
                      .arg(connectTimeout)
                      .arg(QString::fromLatin1(moreLines))
                      .toUtf8());
        // Closing flushes the buffered text to disk; the next line opens the file again by its
        // path and would otherwise read it empty or cut short.
        ini.close();
        return readMailSettings(file);
    }

    // A valid message that tests alter one field at a time. Name, subject and body carry accented
    // letters, so even the plainest send goes through the encoding of headers and text, and the
    // first body line is empty on purpose to show that leading blank lines survive.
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

    // The class and message of the error, or none when it was sent.
    static std::optional<std::pair<QString, QString>> sendFailure(const MailSettings& settings, const MailMessage& mail)
    {
        // Only EMailError and what derives from it becomes a result; any other exception leaves
        // the helper and fails the test. Catching by reference keeps the thrown object whole,
        // which is what lets className() tell a send error from a connect error.
        try {
            sendMail(settings, credentials(), mail);
            return std::nullopt;
        } catch (const EMailError& error) {
            return std::pair{error.className(), error.message()};
        }
    }

    // The commands of the given verb the servers received, as sent.
    static QStringList commandsOf(const QString& verb)
    {
        QStringList lines;
        for (const QJsonValue& command : peer_->commands()) {
            const QString line = command.toObject().value(u"line").toString();
            // The match is a prefix without regard to case, so callers include the separator in
            // the verb: "EHLO " or "MAIL FROM:".
            if (line.startsWith(verb, Qt::CaseInsensitive))
                lines << line;
        }
        return lines;
    }

    // The message's error, or none when it was sent.
    static std::optional<QString> send(const MailSettings& settings, const MailMessage& mail,
                                       const MailCredentials& login = credentials())
    {
        // Same conversion as sendFailure(), for tests that need just the text. The credentials can
        // be replaced here, which is how a wrong password is tried; the default argument is
        // evaluated anew at each call.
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
        // AUTH LOGIN sends the user name and the password as separate lines, each in Base64 and
        // nothing else on the line, so whole lines are compared with these two values. Mechanisms
        // that put the login on the AUTH line itself are caught by the check on the verb.
        const QByteArray login = peer_->login().toUtf8().toBase64();
        const QByteArray password = peer_->password().toUtf8().toBase64();
        for (const QJsonValue& value : peer_->commands()) {
            const QJsonObject command = value.toObject();
            // In a STARTTLS session the first EHLO and the STARTTLS command travel in clear and
            // what follows is encrypted. A login is allowed in that later part, so those commands
            // are left out of the check.
            if (command.value(u"encrypted").toBool())
                continue;
            const QString line = command.value(u"line").toString();
            EXPECT_FALSE(line.startsWith(u"AUTH", Qt::CaseInsensitive)) << line.toStdString();
            EXPECT_NE(line.toLatin1(), login);
            EXPECT_NE(line.toLatin1(), password);
        }
    }

    // Static because the suite-level set-up and the static helpers use it without a fixture
    // object. It exists from SetUpTestSuite to TearDownTestSuite and must not be touched outside
    // that span.
    static inline std::unique_ptr<SmtpPeer> peer_;
    // googletest builds a new fixture object for each test, so this folder starts empty and is
    // removed with its files when the test ends.
    QTemporaryDir folder_;
};

// What a row expects of the connection. The test derives two flags from it: encrypted holds for
// both OverTls values, authenticated for OverTlsWithLogin alone. There is no value for a login
// over a clear connection, since that combination has to be refused.
enum class Outcome { OverTlsWithLogin, OverTlsWithoutLogin, ClearWithoutLogin, Refused };

// One row of settings, target server and expected result. The last three members have defaults,
// and since rows are filled by position, a row that needs moreLines must also write out refusal
// and connectTimeout, as in "", 15, "TLSIMPLICITO=S\r\n".
struct ConnectionCase {
    const char* name;
    const char* useSsl;
    const char* useTls;
    const char* exchange;
    const char* server;
    Outcome outcome;
    const char* refusal = ""; // part of the message when refused
    // Lowered to 1 where a client that expects a clear greeting meets a server that waits for a
    // TLS handshake. Both sides wait for the other, so nothing but the timeout ends the attempt.
    int connectTimeout = 15;
    const char* moreLines = "";
};

// The rows cross the USEASSL, USETLS and USEAEXCHANGE settings with servers that are clear, offer
// STARTTLS or speak TLS first. "S" for the exchange setting means sending without a login. For
// example "N", "S", "N" against "starttls" must end encrypted and authenticated, while the same
// settings against "clear" must be refused rather than fall back to an unencrypted send.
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
    {"implicit TLS with a login", "S", "N", "N", "smtps", Outcome::OverTlsWithLogin, "", 15, "TLSIMPLICITO=S\r\n"},
    {"implicit TLS without a login", "S", "N", "S", "smtps", Outcome::OverTlsWithoutLogin, "", 15, "TLSIMPLICITO=S\r\n"},
    {"implicit TLS to a certificate for another host", "S", "N", "N", "smtps-host", Outcome::Refused,
     "No se pudo verificar el certificado del servidor", 15, "TLSIMPLICITO=S\r\n"},
    {"implicit TLS to a self-signed certificate", "S", "N", "S", "smtps-self", Outcome::Refused,
     "No se pudo verificar el certificado del servidor", 15, "TLSIMPLICITO=S\r\n"},
    {"implicit TLS to a clear server", "S", "N", "N", "clear", Outcome::Refused,
     "Imposible conectar con el servidor \"127.0.0.1\"\r", 15, "TLSIMPLICITO=S\r\n"},
    {"USEASSL alone on a port that is not SMTPS: refused, naming the settings", "S", "N", "N", "smtps", Outcome::Refused,
     "dice \"USEASSL\" \"S\" sin \"USETLS\" \"S\" con el puerto"},
    {"USEASSL alone, no login, to a clear server: refused all the same", "S", "N", "S", "clear", Outcome::Refused,
     "\"TLSIMPLICITO\" \"S\""},
    {"both: STARTTLS over the TLS layer", "S", "S", "N", "starttls", Outcome::OverTlsWithLogin},
    {"both, no login", "S", "S", "S", "starttls", Outcome::OverTlsWithoutLogin},
    {"both, to a server that does not offer STARTTLS", "S", "S", "N", "clear", Outcome::Refused,
     "no ofrece STARTTLS o lo rechazó"},
    {"both, to a server that speaks TLS first", "S", "S", "N", "smtps", Outcome::Refused,
     "Imposible conectar con el servidor \"127.0.0.1\"\r", 1},
};

TEST_F(SmtpClient, TheSettingsDecideTlsAndLoginAndNoLoginEverCrossesAClearConnection)
{
    for (const ConnectionCase& row : kConnectionCases) {
        SCOPED_TRACE(row.name);
        // Each row counts its own messages, so the records of the previous row must go first.
        peer_->forget();
        const std::optional<QString> refusal =
            send(settings(QString::fromLatin1(row.server), row.useSsl, row.useTls, row.exchange, row.connectTimeout,
                          row.moreLines),
                 message());
        const QJsonArray received = peer_->messages();
        if (row.outcome == Outcome::Refused) {
            // A failed ASSERT leaves the whole test function, so the rows after it are not run. It
            // is needed here because the next line dereferences the optional.
            ASSERT_TRUE(refusal.has_value());
            EXPECT_TRUE(refusal->contains(QString::fromUtf8(row.refusal))) << refusal->toStdString();
            EXPECT_TRUE(received.isEmpty());
        } else {
            // The streamed text is evaluated only when the assertion fails, which is exactly when
            // refusal holds a value to dereference.
            ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
            ASSERT_EQ(received.size(), 1);
            const QJsonObject mail = received.first().toObject();
            EXPECT_EQ(mail.value(u"encrypted").toBool(), row.outcome != Outcome::ClearWithoutLogin);
            EXPECT_EQ(mail.value(u"authenticated").toBool(), row.outcome == Outcome::OverTlsWithLogin);
        }
        // Runs for refused rows too: a send that ends in an error could still have given the login
        // away before it failed.
        expectNoLoginInClear();
    }
}

TEST_F(SmtpClient, AWrongPasswordIsTheServersRefusalToConnect)
{
    const std::optional<QString> refusal =
        send(settings(QStringLiteral("starttls"), "N", "S", "N"), message(), {peer_->login(), QStringLiteral("otra")});
    ASSERT_TRUE(refusal.has_value());
    // A rejected login is reported with the same opening as a failed connection, and the reason
    // follows after the carriage return.
    EXPECT_TRUE(refusal->startsWith(u"Imposible conectar con el servidor \"127.0.0.1\"\r")) << refusal->toStdString();
    EXPECT_TRUE(refusal->contains(u"rechazó el usuario o la contraseña")) << refusal->toStdString();
    // The error text may end up in front of a user or in a log, so it must not repeat the password
    // that was tried.
    EXPECT_FALSE(refusal->contains(u"otra"));
    EXPECT_TRUE(peer_->messages().isEmpty());
}

// Lower-case hexadecimal, the form in which the peer reports the digest of each attachment.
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
    // 31 is odd, so the sequence runs through all 256 byte values before it repeats: 0, 31, 62 and
    // so on, with i = 9 giving 279 % 256 = 23. The attachment therefore holds NUL, CR, LF and
    // bytes above 127, which a transfer that treated it as text would damage.
    for (int i = 0; i < 70'000; ++i)
        binary.append(static_cast<char>((i * 31) % 256));
    for (const auto& [path, bytes] : {std::pair{pdf, binary}, std::pair{sheet, QByteArray("PK\x03\x04\r\n.\r\n", 11)}}) {
        // The file object ends with each turn of the loop, which closes it and writes out its
        // bytes before sendMail reads the path.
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
    // The header address and the envelope address are checked separately, because SMTP carries
    // them separately: one is in the message text, the other in the MAIL FROM command. The same
    // goes for the recipient below.
    EXPECT_EQ(got.value(u"from_address").toString(), kLogin);
    EXPECT_EQ(got.value(u"envelope_from").toString(), kLogin);
    EXPECT_EQ(got.value(u"to").toArray(), QJsonArray{QStringLiteral("mgomez@orvalia.test")});
    EXPECT_EQ(got.value(u"envelope_to").toArray(), QJsonArray{QStringLiteral("mgomez@orvalia.test")});
    // The whole list is compared, so the empty first and last lines and the lone dot must each
    // come back in place. SMTP ends the data with a line holding a single dot, and a sender has to
    // double a leading dot for the line to survive.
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
    // One attempt to smuggle a header, a command or a second recipient in through a single field,
    // with the other fields left harmless. The refused flag separates the two rules: subject and
    // display name are free text and are sent with the break made harmless, whereas an address
    // with such content stops the message.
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
        // Checked for accepted and refused rows alike, since an extra RCPT TO is what would
        // actually deliver a copy to the intruder.
        for (const QJsonValue& command : peer_->commands())
            EXPECT_FALSE(command.toObject().value(u"line").toString().startsWith(u"RCPT TO:<intruso"));
        const QJsonArray received = peer_->messages();
        if (row.refused) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_TRUE(refusal->contains(u"no es válida")) << refusal->toStdString();
            // Not even an EHLO was sent, so the addresses are checked before the client connects.
            EXPECT_TRUE(peer_->commands().isEmpty());
            continue;
        }
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
        ASSERT_EQ(received.size(), 1);
        const QJsonObject got = received.first().toObject();
        QStringList headers;
        for (const QJsonValue& header : got.value(u"headers").toArray())
            headers << header.toString();
        // The exact list of names, in order, is the proof. If the break in "Tema\r\nBcc: ..." had
        // started a new line, Bcc would appear here as a header of its own.
        EXPECT_EQ(headers.join(u' ').toStdString(), "Content-Type Mime-Version Date From To Subject");
        EXPECT_EQ(got.value(u"envelope_to").toArray(), QJsonArray{u"mgomez@orvalia.test"_qs});
        EXPECT_EQ(got.value(u"from_address").toString(), kLogin);
        // Covers the sender's name with a quote in it, which could otherwise close the quoted name
        // early and bring in an address of its own.
        EXPECT_FALSE(got.value(u"to").toArray().contains(intruder));
    }
}

TEST_F(SmtpClient, AMissingAttachmentOrRecipientFailsTheSendWithoutConnecting)
{
    MailMessage missingFile = message();
    // The path lies in the test's own folder, where nothing creates that file, so it is sure to be
    // missing.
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
    // Nothing is forgotten between the two sends, so this one check after the loop covers both.
    EXPECT_TRUE(peer_->commands().isEmpty());
}

// A plain TEST without the fixture, as it only parses files and needs no server. It pins how the
// two TLS settings, the port and TLSIMPLICITO combine into one Encryption value.
TEST(MailSettingsFile, UseASslAloneIsTlsFromTheFirstByteOnlyOnTheSmtpsPortOrWhenSaidSo)
{
    struct Case {
        const char* name;
        const char* lines;
        Encryption encryption;
    };
    // USETLS wins whenever it is "S", even on port 465. USEASSL alone gives ImplicitTls on port
    // 465 or with TLSIMPLICITO=S, and Undecided otherwise, the case that the connection table
    // expects to be refused. The rows also cover a lower-case "s" and missing keys.
    const Case cases[] = {
        {"neither", "USEASSL=N\nUSETLS=N\nPORT=25\n", Encryption::None},
        {"USETLS alone", "USETLS=S\nPORT=587\n", Encryption::StartTls},
        {"both, as the suite's files say STARTTLS", "USEASSL=S\nUSETLS=S\nPORT=587\n", Encryption::StartTls},
        {"both on the SMTPS port: still STARTTLS", "USEASSL=S\nUSETLS=S\nPORT=465\n", Encryption::StartTls},
        {"USEASSL alone on the SMTPS port", "USEASSL=S\nUSETLS=N\nPORT=465\n", Encryption::ImplicitTls},
        {"USEASSL alone, said to be implicit", "USEASSL=s\nPORT=2465\nTLSIMPLICITO=S\n", Encryption::ImplicitTls},
        {"USEASSL alone on another port", "USEASSL=S\nPORT=587\n", Encryption::Undecided},
        {"USEASSL alone, no port", "USEASSL=S\n", Encryption::Undecided},
    };
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Textos.ini"));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QFile ini(file);
        // All rows share one file, so it must be truncated; otherwise the tail of a longer row
        // would remain and add settings to a shorter one.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[CORREO]\nSERVIDOR=correo.orvalia.test\n") + row.lines);
        ini.close();
        EXPECT_EQ(readMailSettings(file).encryption, row.encryption);
    }
}

TEST_F(SmtpClient, ARefusalCarriesTheServersReplyAndIsToldApartFromAConnectionFailure)
{
    QTemporaryDir files;
    const QString large = files.filePath(QStringLiteral("planta-de-personal.pdf"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 200 KiB are 204,800 bytes, which Base64 turns into about 273,000 characters before line
        // breaks. That is why the expected message speaks of 0,3 MB, the size as sent, and not of
        // 0,2 MB, the size on disk.
        file.write(QByteArray(200 * 1024, 'x'));
    }
    const int closedPort = SmtpPeer::portNobodyListensOn();
    ASSERT_GT(closedPort, 0);
    // Start and end of the message are given apart because the part between them can vary, such as
    // the rest of the server's reply or the detail in parentheses after a failed connection.
    struct Case {
        const char* name;
        std::optional<int> port; // else the server's
        const char* server;
        QString recipient;
        bool withLargeFile;
        const char* errorClass;
        QString start;
        QString end;
    };
    const Case cases[] = {
        {"a message over the server's limit, declared before the data", std::nullopt, "starttls-small",
         u"mgomez@orvalia.test"_qs, true, "EMailSendError", u"El servidor rechazó el correo: 552 "_qs,
         u"El mensaje ocupa 0,3 MB, más de lo que el servidor acepta."_qs},
        {"an unknown recipient", std::nullopt, "starttls", u"rechazado@orvalia.test"_qs, false, "EMailSendError",
         u"El servidor rechazó el correo: 550 5.1.1 <rechazado@orvalia.test>: Recipient address rejected: User "
         "unknown."_qs,
         u"unknown."_qs},
        {"nobody listening", closedPort, "starttls", u"mgomez@orvalia.test"_qs, false, "EMailConnectError",
         u"Imposible conectar con el servidor \"127.0.0.1\"\rEl servidor no acepta conexiones en ese puerto ("_qs, u")."_qs},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        peer_->forget();
        MailMessage mail = message();
        mail.to = {row.recipient};
        if (row.withLargeFile)
            mail.attachmentPaths = {large};
        // value_or() evaluates its argument even when the row has a port of its own, so the row
        // with nobody listening still has to name one of the peer's servers.
        const int port = row.port.value_or(peer_->port(QString::fromLatin1(row.server)));
        const auto failure = sendFailure(settingsFor(port, "N", "S", "N"), mail);
        ASSERT_TRUE(failure.has_value());
        // The class is what tells the two kinds apart: a server that answered and said no gives
        // EMailSendError, a port that took no connection gives EMailConnectError.
        EXPECT_EQ(failure->first.toStdString(), row.errorClass);
        EXPECT_TRUE(failure->second.startsWith(row.start)) << failure->second.toStdString();
        EXPECT_TRUE(failure->second.endsWith(row.end)) << failure->second.toStdString();
        EXPECT_TRUE(peer_->messages().isEmpty());
        if (row.withLargeFile) {
            const QStringList mailFrom = commandsOf(u"MAIL FROM:"_qs);
            ASSERT_EQ(mailFrom.size(), 1);
            // The client announces the size in MAIL FROM, so the server can answer 552 at that
            // point. Together with the absence of a DATA command below, this shows that the large
            // file was never transmitted.
            EXPECT_TRUE(mailFrom.first().contains(u" SIZE="_qs)) << mailFrom.first().toStdString();
            EXPECT_EQ(commandsOf(u"DATA"_qs), QStringList());
        }
    }
}

TEST_F(SmtpClient, TheClientGreetsWithTheMachinesFullNameOrTheOneTheSettingsGive)
{
    const QString machine = platform::fullyQualifiedHostName();
    ASSERT_FALSE(send(settings(u"starttls"_qs, "N", "S", "N"), message()).has_value());
    // value(0) yields an empty string when there was no greeting, so the comparison fails instead
    // of reading past the list. Only the first EHLO is compared; the client greets again once
    // STARTTLS has encrypted the connection.
    EXPECT_EQ(commandsOf(u"EHLO "_qs).value(0), u"EHLO "_qs + machine);
    // Keeps the check above from passing on a meaningless name. It also means the machine running
    // the tests needs a host name other than localhost.
    EXPECT_NE(machine, u"localhost"_qs);

    // Otherwise value(0) would still find the greeting of the previous send.
    peer_->forget();
    ASSERT_FALSE(send(settings(u"starttls"_qs, "N", "S", "N", 15, "SALUDO=estacion7.orvalia.test\r\n"), message())
                     .has_value());
    EXPECT_EQ(commandsOf(u"EHLO "_qs).value(0), u"EHLO estacion7.orvalia.test"_qs);

    peer_->forget();
    // A space and a slash cannot be part of a host name. The refusal must name the setting, so
    // that the user knows what to correct, and must come before any connection.
    const std::optional<QString> refusal =
        send(settings(u"starttls"_qs, "N", "S", "N", 15, "SALUDO=estacion 7/otra\r\n"), message());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->contains(u"SALUDO"_qs)) << refusal->toStdString();
    EXPECT_TRUE(peer_->commands().isEmpty());
}

TEST_F(SmtpClient, LongHeadersAreFoldedAndAccentedFileNamesAreWrittenForStrictReaders)
{
    // Ten times 21 characters plus "fin" make 213, far beyond one header line of 78. The accented
    // subject has 205 characters and ends in a space, which must come back as well.
    const QString asciiSubject = QStringLiteral("Reportes de personal ").repeated(10) + u"fin"_qs;
    const QString accentedSubject = QStringLiteral("Revisión de contratos y encargos del año ").repeated(5);
    // 157 characters, 166 bytes in UTF-8: long enough to be split over several parameters, yet
    // within the 255 bytes that common file systems allow for a name.
    const QString longName = QStringLiteral("Informe de contratos según acta de revisión número ").repeated(3) + u".pdf"_qs;
    struct Case {
        const char* name;
        QString subject;
        QString fileName;
        QString disposition; // the start of the header as the receiver keeps it
    };
    // A plain ASCII name is sent as a simple quoted filename. An accented one is sent
    // percent-encoded in numbered parts, where "ñ" becomes %C3%B1, and the second row also expects
    // a Base64 filename after it for readers that do not know the numbered form. In the third row
    // the name is cut after "revi" and goes on in filename*1*.
    const Case cases[] = {
        {"a long subject of plain text", asciiSubject, u"planta.pdf"_qs, u"attachment; filename=\"planta.pdf\""_qs},
        {"a long subject with accents", accentedSubject, u"Añadidos según acta.xlsx"_qs,
         u"attachment; filename*0*=UTF-8''A%C3%B1adidos%20seg%C3%BAn%20acta.xlsx; filename=\"=?UTF-8?B?"_qs},
        {"a long accented file name", u"Tema"_qs, longName,
         u"attachment; filename*0*=UTF-8''Informe%20de%20contratos%20seg%C3%BAn%20acta%20de%20revi; filename*1*=si"_qs},
    };
    QTemporaryDir files;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        peer_->forget();
        const QString path = files.filePath(row.fileName);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("PDF");
        }
        MailMessage mail = message();
        mail.subject = row.subject;
        mail.attachmentPaths = {path};
        ASSERT_EQ(send(settings(u"starttls"_qs, "N", "S", "N"), mail), std::nullopt);
        const QJsonArray received = peer_->messages();
        ASSERT_EQ(received.size(), 1);
        const QJsonObject got = received.first().toObject();
        // The peer hands back the subject unfolded and decoded, so equality shows that folding
        // neither lost nor added a space.
        EXPECT_EQ(got.value(u"subject").toString(), row.subject);
        // The boundary line is libcurl's own.
        for (const QJsonValue& line : got.value(u"header_lines").toArray()) {
            if (!line.toString().startsWith(u"Content-Type:")) {
                EXPECT_LE(line.toString().size(), 78) << line.toString().toStdString();
            }
        }
        const QJsonObject attachment = got.value(u"attachments").toArray().first().toObject();
        EXPECT_EQ(attachment.value(u"filename").toString(), row.fileName);
        // The header arrives with its folds still in it. Removing the line breaks leaves the space
        // that followed each one, so the expected text does not depend on where the lines were
        // broken.
        const QString disposition = attachment.value(u"disposition").toString().remove(u'\r').remove(u'\n');
        EXPECT_TRUE(disposition.startsWith(row.disposition)) << disposition.toStdString();
    }
}

} // namespace
