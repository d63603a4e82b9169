#pragma once
// The mail server of the suite, from section "CORREO" of "C:\VARSEL\Version\Textos.ini":
// SERVIDOR, PORT, USEASSL, USETLS, USEAEXCHANGE ("S"/"N"), and of our own CERTIFICADO (the
// authority file of a private CA), ESPERACONEXION and ESPERAENVIO (seconds to connect and
// for the whole transfer), and REMITENTE, the mailbox unattended runs send from.

#include <QString>

namespace platform::mail {

enum class Encryption {
    None,      // a clear connection: only for servers that take mail without a login
    StartTls,  // STARTTLS after the greeting, required: no fall-back to clear text
    ImplicitTls, // TLS from the first byte (SMTPS)
};

struct MailSettings {
    QString host;
    int port = 0;
    Encryption encryption = Encryption::None;
    // "USEAEXCHANGE" "S": the server takes mail without authentication.
    bool withoutLogin = false;
    QString certificateAuthorityFile;
    int connectTimeoutSeconds = 15;
    int transferTimeoutSeconds = 120;
    QString unattendedSender;
};

// The settings file's path, resolved under the suite root.
QString mailSettingsFile();
// A missing file or key gives its default: an empty host, port 0, no TLS, a login.
MailSettings readMailSettings(const QString& iniFile = mailSettingsFile());

} // namespace platform::mail
