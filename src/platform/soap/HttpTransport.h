#pragma once
// One HTTP(S) POST of a SOAP request on libcurl: certificate and host name always
// verified, no redirects, no protocol but HTTP and HTTPS, the response bounded in size
// and time. Bodies are never logged.

#include "platform/soap/SoapSettings.h"

#include <QByteArray>
#include <QString>

namespace platform::soap {

struct HttpResponse {
    long status = 0;
    QByteArray body;
};

HttpResponse postSoap(const QString& address, const QString& soapAction, const QByteArray& envelope,
                      const SoapSettings& settings);

// True for an address whose host is this machine (127.0.0.0/8, ::1, "localhost").
bool isLoopbackAddress(const QString& address);

} // namespace platform::soap
