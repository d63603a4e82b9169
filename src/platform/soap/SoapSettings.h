#pragma once
// How a SOAP client talks to its service. The bounds protect the module from a service
// (or whatever answers at its address) that sends more than any real answer holds.

#include <QString>

namespace platform::soap {

struct SoapSettings {
    // Whole call, connection included.
    long timeoutMilliseconds = 60'000;
    long connectTimeoutMilliseconds = 10'000;
    // Whole response body; a larger Content-Length is refused before the body is read.
    qsizetype maxResponseBytes = qsizetype{96} * 1024 * 1024;
    // Each text value of the response, base64 files included (64 Mi characters hold a
    // file of 48 MiB).
    qsizetype maxValueCharacters = qsizetype{64} * 1024 * 1024;
    // Certificate authorities for HTTPS in a PEM file; empty: the system's store.
    QString certificateAuthorityFile;
};

} // namespace platform::soap
