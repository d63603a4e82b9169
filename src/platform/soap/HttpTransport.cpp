/*
 * Sends one SOAP request as a blocking HTTP POST through libcurl and returns the status and body
 * of the answer. postSoap sets up a new handle per call and lets collect gather the body in a
 * Sink, which carries the size limit in and the overflow mark out. When the transfer fails,
 * raiseTransportError turns the curl code and that mark into an ESoapError; an HTTP error status
 * is no failure here and is left to the caller. isLoopbackAddress stands apart and judges the
 * address text alone, without a name lookup.
 */
#include "HttpTransport.h"

#include "platform/soap/SoapErrors.h"

#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace platform::soap {
namespace {

// Ties libcurl's global set-up to its clean-up, so that one static object in postSoap keeps the
// library ready until the program ends.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct Sink {
    QByteArray body;
    qsizetype limit = 0;
    bool overflowed = false;
};

// libcurl calls this for successive pieces of the body and aborts the transfer when the return
// value differs from the piece's length. A piece that would pass the limit is dropped whole: with
// a limit of 1000 and 900 bytes held, 100 more are taken but 101 are refused.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const auto bytes = static_cast<qsizetype>(size * count);
    if (sink->body.size() + bytes > sink->limit) {
        sink->overflowed = true;
        return 0; // libcurl ends the transfer with a write error
    }
    sink->body.append(data, bytes);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

QString sizeText(qsizetype bytes)
{
    return QStringLiteral("%1 bytes").arg(bytes);
}

[[noreturn]] void raiseTransportError(CURLcode code, const Sink& sink, const SoapSettings& settings,
                                      const QString& address)
{
    // Tested first because a transfer stopped by collect arrives as a general write error, and
    // only the sink knows the cause.
    if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED)
        throw ESoapError(QStringLiteral("La respuesta del servicio supera el tamaño máximo admitido (%1).")
                             .arg(sizeText(settings.maxResponseBytes)));
    if (code == CURLE_OPERATION_TIMEDOUT)
        throw ESoapError(QStringLiteral("El servicio %1 no respondió en %2 segundos.")
                             .arg(address)
                             .arg(static_cast<double>(settings.timeoutMilliseconds) / 1000.0));
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST)
        throw ESoapError(QStringLiteral("No se pudo conectar con el servicio %1.").arg(address));
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE
        || code == CURLE_SSL_CONNECT_ERROR)
        throw ESoapError(QStringLiteral("No se pudo verificar la conexión segura con el servicio %1 (%2).")
                             .arg(address, QString::fromUtf8(curl_easy_strerror(code))));
    throw ESoapError(QStringLiteral("Falló la comunicación con el servicio %1 (%2).")
                         .arg(address, QString::fromUtf8(curl_easy_strerror(code))));
}

} // namespace

bool isLoopbackAddress(const QString& address)
{
    const QString host = QUrl(address).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QUrl::host() drops the brackets around an IPv6 address, so the bare text is compared.
    if (host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8: four decimal parts, the first 127.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.front() != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

HttpResponse postSoap(const QString& address, const QString& soapAction, const QByteArray& envelope,
                      const SoapSettings& settings)
{
    // Built by the first call, before the first handle is made; C++ runs this initialisation once
    // even when several threads arrive together.
    static CurlGlobal global;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw ESoapError(QStringLiteral("No se pudo preparar la conexión con el servicio."));
    CURL* handle = curl.get();

    const QByteArray url = address.toUtf8();
    const QByteArray action = "SOAPAction: \"" + soapAction.toUtf8() + '"';
    // Appending to a non-empty list keeps its head, so this pointer also owns the entries added
    // below. libcurl reads the list during the transfer, so it must live until that ends.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8"));
    curl_slist_append(headers.get(), action.constData());
    // No "100 continue" round trip for large files.
    curl_slist_append(headers.get(), "Expect:");
    const QByteArray authorities = settings.certificateAuthorityFile.toLocal8Bit();

    Sink sink;
    sink.limit = settings.maxResponseBytes;
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its own 3xx status, so the envelope is not sent on to an address
    // the caller never checked.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Requests to these three hosts bypass a proxy named in the environment and stay on this
    // machine.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorities.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings.timeoutMilliseconds);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMilliseconds);
    // Stops a body whose announced length is over the limit before it is read; one without an
    // announced length is bounded by collect.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxResponseBytes));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the body, so envelope must stay alive and
    // unchanged until the transfer ends.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        raiseTransportError(code, sink, settings, address);
    HttpResponse response;
    // libcurl writes this value through a pointer to long, so status must keep that type.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

} // namespace platform::soap
