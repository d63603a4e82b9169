#pragma once
// One message over SMTP on libcurl. The connection follows the settings' encryption and
// never falls back to clear text; the server's certificate and host name are always
// verified. A login (AUTH LOGIN) is only ever sent over TLS: settings that would send the
// password in clear are refused before connecting. The password is never logged.
// Blocking: callers with a window run it off the user-interface thread.

#include "platform/mail/MailMessage.h"
#include "platform/mail/MailSettings.h"

namespace platform::mail {

// Raises EMailError, EMailConnectError or EMailSendError (MailErrors.h).
void sendMail(const MailSettings& settings, const MailCredentials& credentials, const MailMessage& message);

} // namespace platform::mail
