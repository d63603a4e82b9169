/*
 * Sends one message over SMTP through libcurl and, when that fails, raises an exception whose text
 * the user can read. sendMail first has the settings and the message checked, then builds the URL,
 * the recipients, the header lines and the MIME parts, sets the options and runs the transfer.
 * Meanwhile listen passes commands and replies to a Dialogue, which afterwards tells a failure
 * before MAIL FROM from a later one and holds the server's refusal.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/mail/HeaderEncoding.h"
#include "platform/mail/MailErrors.h"

#include "platform/sysinfo/SystemInfo.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <curl/curl.h>

#include <memory>

namespace platform::mail {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using List = std::unique_ptr<curl_slist, ListDeleter>;

// curl_slist_append copies the line, so callers may pass temporaries. When it fails, the old list
// is untouched and still owned by the caller's List.
void append(List& list, const QByteArray& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        throw EMailError(QStringLiteral("No hay memoria para preparar el correo."));
    // Once the list has an element, grown is the same head that list already holds; reset alone
    // would free the very chain it is being given.
    list.release();
    list.reset(grown);
}

void requirePlainAddress(const QString& address, const QString& role)
{
    if (!isPlainAddress(address))
        throw EMailError(QStringLiteral("La dirección de correo del %1 no es válida: \"%2\".")
                             .arg(role, QString(address).replace(u'\r', u' ').replace(u'\n', u' ')));
}

// What the server said, as the client went: whether the session got as far as the
// message (MAIL FROM), and the server's last reply. The commands pass here too, the login
// among them: only their first word is looked at, nothing of them is kept.
struct Dialogue {
    bool reachedMessage = false;
    QByteArray pendingLines;
    // The first refusal once the message was under way: the QUIT that follows is answered too.
    QByteArray refusal;

    // The size libcurl declared for the message, when the server takes a declaration.
    qint64 declaredSize = 0;

    void command(const QByteArray& line)
    {
        if (!line.startsWith("MAIL FROM:"))
            return;
        // Not reset afterwards. The login comes before MAIL FROM, so a rejected password leaves
        // this false and sendMail reports a connection error.
        reachedMessage = true;
        // "MAIL FROM:<...> SIZE=36700160" gives 36700160. Without the parameter declaredSize stays
        // 0, and sendMail then leaves the size out of its text.
        const qsizetype size = line.indexOf(" SIZE=");
        if (size > 0)
            declaredSize = line.mid(size + 6).trimmed().toLongLong();
    }

    // A reply of several lines is "NNN-text" lines ended by one "NNN text".
    void reply(const QByteArray& received)
    {
        for (QByteArray line : received.split('\n')) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            // The first line keeps its code, the following ones lose their code and separator:
            // "552-Too big" and "552 Limit 10 MB" become "552-Too big Limit 10 MB".
            if (pendingLines.isEmpty())
                pendingLines = line;
            else
                pendingLines += ' ' + line.mid(4);
            if (line.size() <= 3 || line.at(3) != '-') {
                // A first digit of 4 (temporary) or 5 (permanent) is a refusal; the 354 that asks
                // for the message data is not.
                if (reachedMessage && refusal.isEmpty() && (pendingLines.startsWith('4') || pendingLines.startsWith('5')))
                    refusal = pendingLines;
                pendingLines.clear();
            }
        }
    }
};

// Debug callback of libcurl: commands come as HEADER_OUT and replies as HEADER_IN; the other
// types, the message data among them, are ignored. The bytes are not null-terminated, hence the
// explicit sizes, and the result must be 0.
int listen(CURL*, curl_infotype type, char* data, size_t size, void* dialogue)
{
    auto* said = static_cast<Dialogue*>(dialogue);
    if (type == CURLINFO_HEADER_OUT)
        said->command(QByteArray::fromRawData(data, static_cast<qsizetype>(size)));
    else if (type == CURLINFO_HEADER_IN)
        said->reply(QByteArray(data, static_cast<qsizetype>(size)));
    return 0;
}

// The server's text as the user may read it: printable, and not a page long.
QString shown(const QByteArray& reply)
{
    QString text = QString::fromLatin1(reply.left(400));
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return text;
}

// 552 is the reply for a message over the server's storage allowance, 5.3.4 the enhanced
// code for one too big for the system.
bool refusedForSize(const QByteArray& reply)
{
    // "554 5.3.4 Message too big" matches by its enhanced code. The spaces around it keep a longer
    // number such as 15.3.4 from matching.
    return reply.startsWith("552") || reply.contains(" 5.3.4 ");
}

QString sentence(const QString& text)
{
    return text.endsWith(u'.') ? text : text + u'.';
}

// Counts 1024 * 1024 bytes to the megabyte and writes a Spanish decimal comma: 36700160 gives
// "35,0 MB".
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Spanish).toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// details is the error buffer of the transfer. libcurl may leave it empty, and then its generic
// text for the code takes its place; codes without a case of their own show that text alone.
QString reason(CURLcode code, const char* details)
{
    const QString detail = details[0] ? QString::fromUtf8(details).trimmed() : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor no ofrece STARTTLS o lo rechazó; el correo no se envía sin cifrar.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("No se pudo verificar el certificado del servidor (%1).").arg(detail);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor rechazó el usuario o la contraseña del buzón (%1).").arg(detail);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor no respondió a tiempo (%1).").arg(detail);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se encuentra el servidor por su nombre (%1).").arg(detail);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("El servidor no acepta conexiones en ese puerto (%1).").arg(detail);
    default:
        return sentence(detail);
    }
}

// A name of letters, digits, hyphens and dots: it goes into the URL and the EHLO command.
bool isHostName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$"));
    return pattern.match(name).hasMatch();
}

// Relays that refuse a greeting which is not a fully qualified name refuse "localhost".
QByteArray greeting(const MailSettings& settings)
{
    // A SALUDO that is not a host name is an error for the user to correct, whereas an unusable
    // machine name falls back to "localhost" without one.
    if (!settings.greetingName.isEmpty()) {
        if (!isHostName(settings.greetingName))
            throw EMailError(QStringLiteral("El nombre \"%1\" de SALUDO en la sección CORREO de Textos.ini no es un nombre de "
                                            "equipo válido.")
                                 .arg(shown(settings.greetingName.toUtf8())));
        return settings.greetingName.toLatin1();
    }
    const QString machine = fullyQualifiedHostName();
    return isHostName(machine) ? machine.toLatin1() : QByteArrayLiteral("localhost");
}

QByteArray url(const MailSettings& settings)
{
    const QByteArray scheme = settings.encryption == Encryption::ImplicitTls ? "smtps://" : "smtp://";
    QByteArray host = settings.host.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    // The path is the name libcurl greets the server with (EHLO).
    return scheme + host + (settings.port > 0 ? ':' + QByteArray::number(settings.port) : QByteArray()) + '/'
        + greeting(settings);
}

// Throws at the first rule broken, before libcurl is used. It has to run first, because url and
// headers insert the host and the addresses without encoding them.
void checkBeforeConnecting(const MailSettings& settings, const MailCredentials& credentials, const MailMessage& message)
{
    if (settings.encryption == Encryption::Undecided)
        throw EMailError(QStringLiteral(
            "La sección CORREO de Textos.ini dice \"USEASSL\" \"S\" sin \"USETLS\" \"S\" con el puerto %1, y el correo "
            "no se envía sin cifrar: indique también \"USETLS\" \"S\" si el servidor usa STARTTLS, o el puerto 465 o "
            "\"TLSIMPLICITO\" \"S\" si cifra desde el primer byte.")
                             .arg(settings.port));
    if (!settings.withoutLogin && settings.encryption == Encryption::None)
        throw EMailError(QStringLiteral(
            "La contraseña del buzón no se envía por una conexión sin cifrar: indique \"USEASSL\" o \"USETLS\" "
            "\"S\" en la sección CORREO de Textos.ini, o \"USEAEXCHANGE\" \"S\" si el servidor recibe el correo "
            "sin autenticación."));
    if (!settings.withoutLogin && credentials.login.isEmpty())
        throw EMailError(QStringLiteral("El remitente no tiene usuario de buzón."));
    // The host goes into the URL, where a slash would begin the path and an at sign would end a
    // user name. The "x@" prefix lets the address check judge what remains.
    if (settings.host.contains(u'/') || settings.host.contains(u'@') || !isPlainAddress(QStringLiteral("x@") + settings.host))
        throw EMailConnectError(QStringLiteral("Imposible conectar con el servidor \"%1\"\rEl nombre del servidor no es válido.")
                                    .arg(settings.host));
    requirePlainAddress(message.from.address, QStringLiteral("remitente"));
    if (message.to.isEmpty())
        throw EMailSendError(QStringLiteral("El mensaje no tiene destinatario: el usuario alterno no tiene buzón."));
    for (const QString& recipient : message.to)
        requirePlainAddress(recipient, QStringLiteral("destinatario"));
    for (const QString& path : message.attachmentPaths) {
        if (!QFileInfo(path).isFile())
            throw EMailSendError(QStringLiteral("No se encuentra el archivo adjunto %1.").arg(path));
    }
}

void addBody(curl_mime* mime, const MailMessage& message)
{
    // Lines "a" and "b" become "a\r\nb\r\n", with the line ends that mail uses; a message without
    // body lines still sends one blank line.
    const QByteArray body = message.bodyLines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    // libcurl cannot tell the size of a quoted-printable part without encoding it, and
    // then declares no size for the message at all; base64 it can.
    curl_mime_encoder(part, "base64");
}

void addAttachments(curl_mime* mime, const MailMessage& message)
{
    for (const QString& path : message.attachmentPaths) {
        curl_mimepart* part = curl_mime_addpart(mime);
        // Only the path is taken here. libcurl reads the contents during curl_easy_perform, so the
        // file has to stay in place until then.
        if (curl_mime_filedata(part, QFile::encodeName(path).constData()) != CURLE_OK)
            throw EMailSendError(QStringLiteral("No se puede leer el archivo adjunto %1.").arg(path));
        List headers;
        append(headers, attachmentDisposition(QFileInfo(path).fileName()));
        // The MIME attachment owns the header list from here on.
        curl_mime_headers(part, headers.release(), 1);
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
}

// Top-level header lines; libcurl adds Mime-Version and the multipart Content-Type itself. The
// sender's name and the subject are encoded, while the addresses go in as they stand.
List headers(const MailMessage& message)
{
    List list;
    append(list, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(list, foldHeader("From: " + encodeDisplayName(message.from.name) + " <" + message.from.address.toLatin1() + '>'));
    append(list, foldHeader("To: " + message.to.join(QStringLiteral(", ")).toLatin1()));
    append(list, foldHeader("Subject: " + encodeHeaderText(message.subject)));
    return list;
}

} // namespace

void sendMail(const MailSettings& settings, const MailCredentials& credentials, const MailMessage& message)
{
    checkBeforeConnecting(settings, credentials, message);
    // A static is initialised once even when several threads arrive together, and its result is
    // kept: after a failure, later calls in the process throw below as well.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<CURL, CurlDeleter> curl(initialised == CURLE_OK ? curl_easy_init() : nullptr);
    if (!curl)
        throw EMailError(QStringLiteral("No se pudo preparar el cliente de correo."));
    CURL* handle = curl.get();

    const QByteArray address = url(settings);
    const QByteArray authorities = QFile::encodeName(settings.certificateAuthorityFile);
    const QByteArray login = credentials.login.toUtf8();
    const QByteArray password = credentials.password.toUtf8();
    const QByteArray sender = '<' + message.from.address.toLatin1() + '>';
    // libcurl copies the string options but only points to this list, the header lines and the
    // MIME tree, so all three must outlive curl_easy_perform.
    List recipients;
    for (const QString& recipient : message.to)
        append(recipients, '<' + recipient.toLatin1() + '>');
    const List headerLines = headers(message);
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(handle));
    addBody(mime.get(), message);
    addAttachments(mime.get(), message);

    char details[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, details);
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which do not go well with a program that
    // sends from a second thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // With CURLUSESSL_ALL the transfer fails with CURLE_USE_SSL_FAILED when STARTTLS cannot be
    // had; CURLUSESSL_TRY would carry on in clear.
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     settings.encryption == Encryption::None ? static_cast<long>(CURLUSESSL_NONE)
                                                             : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!authorities.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(settings.transferTimeoutSeconds));
    if (!settings.withoutLogin) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerLines.get());
    // Not in upload mode as well: libcurl would no longer know the size, and declares it
    // (SIZE=) only when it does, so that a server with a limit refuses before the data.
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
    Dialogue dialogue;
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, listen);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &dialogue);
    // libcurl calls the debug function only in verbose mode. Without this the dialogue would stay
    // empty and each failure would be reported as one to connect.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return;
    // Name lookup, connection, TLS and login failures end here, as does a timeout during any of
    // them, because no MAIL FROM had been sent.
    if (!dialogue.reachedMessage)
        throw EMailConnectError(QStringLiteral("Imposible conectar con el servidor \"%1\"\r%2")
                                    .arg(settings.host, reason(code, details)));
    if (dialogue.refusal.isEmpty())
        throw EMailSendError(reason(code, details));
    // The server's own words take precedence over libcurl's error. The size is added only for a
    // size refusal with a declared size: "552 Too big" after SIZE=36700160 ends with "El mensaje
    // ocupa 35,0 MB, más de lo que el servidor acepta."
    QString refusal = QStringLiteral("El servidor rechazó el correo: %1").arg(sentence(shown(dialogue.refusal)));
    if (refusedForSize(dialogue.refusal) && dialogue.declaredSize > 0)
        refusal += QStringLiteral(" El mensaje ocupa %1, más de lo que el servidor acepta.").arg(megabytes(dialogue.declaredSize));
    throw EMailSendError(refusal);
}

} // namespace platform::mail
