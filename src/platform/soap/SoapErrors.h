#pragma once
// Failures of a SOAP call. A fault is the service's own answer and keeps its code and
// text; every other failure (transport, HTTP status, size, unsafe or malformed XML) is an
// ESoapError with a Spanish message that says what went wrong.

#include "platform/errors/errors.h"

namespace platform::soap {

class ESoapError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("ESoapError"); }
};

class ESoapFault : public ESoapError {
public:
    ESoapFault(QString faultCode, QString faultString);
    QString className() const override { return QStringLiteral("ESoapFault"); }
    const QString& faultCode() const { return faultCode_; }
    const QString& faultString() const { return faultString_; }

private:
    QString faultCode_;
    QString faultString_;
};

} // namespace platform::soap
