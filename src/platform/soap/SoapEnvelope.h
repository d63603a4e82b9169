#pragma once
// SOAP 1.1 envelopes: the request written around one body element, and the response read
// back safely. Reading refuses any document type declaration (so no entity can be
// declared, expanded or fetched), bounds the nesting depth and the size of every text
// value, and turns a Fault into an ESoapFault.

#include "platform/soap/SoapElement.h"

#include <QByteArray>

namespace platform::soap {

inline constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";

QByteArray writeEnvelope(const SoapElement& body);

// The first element of the response's body. Raises ESoapFault for a Fault and ESoapError
// for anything that is not a well-formed, safe envelope.
SoapElement readEnvelope(const QByteArray& response, qsizetype maxValueCharacters);

} // namespace platform::soap
