/*
 * Sends one message through libcurl, holding the caller until the server has taken it or a failure
 * is thrown. sendMail() first checks all it can without a connection, then builds the recipients,
 * headers and MIME parts, hands them to a single handle and runs the transfer. The later steps
 * count on those checks, for instance when addresses are turned into Latin-1. libcurl copies the
 * strings it is given but only points to the lists, the MIME parts and the error buffer, so these
 * must live until the transfer ends.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/mail/HeaderEncoding.h"
#include "platform/mail/MailErrors.h"

#include <QDateTime>
#include <QFileInfo>

#include <curl/curl.h>

#include <memory>

namespace platform::mail {
namespace {

// libcurl has a release function for each kind of object; with these deleters it runs on every way
// out, exceptions included.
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

void append(List& list, const QByteArray& line)
{
    // On failure the old list is untouched and still owned by the caller's pointer, which frees it
    // as the exception passes.
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        throw EMailError(QStringLiteral("No hay memoria para preparar el correo."));
    // Appending to a list that has entries returns the same head, so reset() without release()
    // would free the list just grown.
    list.release();
    list.reset(grown);
}

void requirePlainAddress(const QString& address, const QString& role)
{
    // The address is quoted in the error text, so its line breaks become blanks there.
    if (!isPlainAddress(address))
        throw EMailError(QStringLiteral("La dirección de correo del %1 no es válida: \"%2\".")
                             .arg(role, QString(address).replace(u'\r', u' ').replace(u'\n', u' ')));
}

// What libcurl reports before the server took the message: the connection itself.
bool isConnectionFailure(CURLcode code)
{
    // A timeout is not among these because it can strike before or during the message; sendMail()
    // tells the two apart by the bytes sent.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

QString reason(CURLcode code, const char* details)
{
    // libcurl does not fill the buffer for every failure; when it is empty, the general text for
    // the code stands in.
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
    default:
        return detail;
    }
}

QByteArray url(const MailSettings& settings)
{
    const QByteArray scheme = settings.encryption == Encryption::ImplicitTls ? "smtps://" : "smtp://";
    QByteArray host = settings.host.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    // The host name libcurl greets the server with (EHLO) is ours, not the machine's.
    return scheme + host + (settings.port > 0 ? ':' + QByteArray::number(settings.port) : QByteArray()) + "/localhost";
}

void checkBeforeConnecting(const MailSettings& settings, const MailCredentials& credentials, const MailMessage& message)
{
    if (!settings.withoutLogin && settings.encryption == Encryption::None)
        throw EMailError(QStringLiteral(
            "La contraseña del buzón no se envía por una conexión sin cifrar: indique \"USEASSL\" o \"USETLS\" "
            "\"S\" en la sección CORREO de Textos.ini, o \"USEAEXCHANGE\" \"S\" si el servidor recibe el correo "
            "sin autenticación."));
    // An empty login passes only when the settings say that the server wants none.
    if (!settings.withoutLogin && credentials.login.isEmpty())
        throw EMailError(QStringLiteral("El remitente no tiene usuario de buzón."));
    // Put behind "x@", the host is held to the rules for addresses: an empty one fails because the
    // "@" comes last, and "mail:25" fails on its colon, since the port has its own setting. A
    // slash is tested apart because isPlainAddress() lets it through, and it would start the URL's
    // path.
    if (settings.host.contains(u'/') || settings.host.contains(u'@') || !isPlainAddress(QStringLiteral("x@") + settings.host))
        throw EMailConnectError(QStringLiteral("Imposible conectar con el servidor \"%1\"\rEl nombre del servidor no es válido.")
                                    .arg(settings.host));
    requirePlainAddress(message.from.address, QStringLiteral("remitente"));
    if (message.to.isEmpty())
        throw EMailSendError(QStringLiteral("El mensaje no tiene destinatario: el usuario alterno no tiene buzón."));
    for (const QString& recipient : message.to)
        requirePlainAddress(recipient, QStringLiteral("destinatario"));
    for (const QString& path : message.attachmentPaths) {
        // A folder fails here as well as a missing file, before the server hears anything.
        if (!QFileInfo(path).isFile())
            throw EMailSendError(QStringLiteral("No se encuentra el archivo adjunto %1.").arg(path));
    }
}

void addBody(curl_mime* mime, const MailMessage& message)
{
    const QByteArray body = message.bodyLines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    curl_mimepart* part = curl_mime_addpart(mime);
    // curl_mime_data() copies the bytes, so the local text may go when this returns.
    curl_mime_data(part, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    // Quoted-printable keeps accented text in ASCII and long paragraphs within the line length
    // SMTP allows.
    curl_mime_encoder(part, "quoted-printable");
}

void addAttachments(curl_mime* mime, const MailMessage& message)
{
    for (const QString& path : message.attachmentPaths) {
        curl_mimepart* part = curl_mime_addpart(mime);
        if (curl_mime_filedata(part, QFile::encodeName(path).constData()) != CURLE_OK)
            throw EMailSendError(QStringLiteral("No se puede leer el archivo adjunto %1.").arg(path));
        // Must follow curl_mime_filedata(), which sets the part's file name itself and would undo
        // this one.
        curl_mime_filename(part, encodeHeaderText(QFileInfo(path).fileName()).constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
}

List headers(const MailMessage& message)
{
    List list;
    // Qt writes this format with English day and month names in any locale, as mail headers
    // require.
    append(list, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(list, "From: " + encodeDisplayName(message.from.name) + " <" + message.from.address.toLatin1() + '>');
    append(list, "To: " + message.to.join(QStringLiteral(", ")).toLatin1());
    append(list, "Subject: " + encodeHeaderText(message.subject));
    return list;
}

} // namespace

void sendMail(const MailSettings& settings, const MailCredentials& credentials, const MailMessage& message)
{
    checkBeforeConnecting(settings, credentials, message);
    // Runs once per process and its result is kept: after a failure every later call throws below
    // without trying again.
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
    List recipients;
    for (const QString& recipient : message.to)
        append(recipients, '<' + recipient.toLatin1() + '>');
    const List headerLines = headers(message);
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(handle));
    addBody(mime.get(), message);
    addAttachments(mime.get(), message);

    // Starts empty so that reason() can tell whether libcurl wrote anything.
    char details[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, details);
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts; they would act on the whole process.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Proxies named in the environment are passed over for every host.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS, where CURLUSESSL_TRY
    // would go on in clear.
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     settings.encryption == Encryption::None ? static_cast<long>(CURLUSESSL_NONE)
                                                             : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate name this host; the option above only checks who signed it.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // This is the lowest version accepted; newer ones may still be agreed on.
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Without a file, libcurl's default authorities apply.
    if (!authorities.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSeconds));
    // This limit includes connecting: of 120 seconds, a connection that took 10 leaves 110 for the
    // rest.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(settings.transferTimeoutSeconds));
    if (!settings.withoutLogin) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        // Holds libcurl to this one mechanism, whatever else the server offers.
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.constData());
    // Delivery follows this list, not the "To" header. By default libcurl gives up the whole
    // message when one recipient is refused.
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerLines.get());
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return;
    // A server that never answered, or never got as far as the message, was not reached.
    curl_off_t uploaded = 0;
    // A timeout with 0 bytes sent is reported as a failed connection; after the first bytes of the
    // message it is a failed sending.
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    if (isConnectionFailure(code) || (code == CURLE_OPERATION_TIMEDOUT && uploaded == 0))
        throw EMailConnectError(QStringLiteral("Imposible conectar con el servidor \"%1\"\r%2")
                                    .arg(settings.host, reason(code, details)));
    throw EMailSendError(reason(code, details));
}

} // namespace platform::mail
