#pragma once
// Why a message was not sent. EMailError: refused before any connection (the settings or
// the message itself would not be safe to send); EMailConnectError: the server could not be
// reached, or not safely (TLS, its certificate, the login), with the text the user reads;
// EMailSendError: connected, but the server did not take the message.

#include "platform/errors/errors.h"

namespace platform::mail {

class EMailError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EMailError"); }
};

class EMailConnectError : public EMailError {
public:
    using EMailError::EMailError;
    QString className() const override { return QStringLiteral("EMailConnectError"); }
};

class EMailSendError : public EMailError {
public:
    using EMailError::EMailError;
    QString className() const override { return QStringLiteral("EMailSendError"); }
};

} // namespace platform::mail
