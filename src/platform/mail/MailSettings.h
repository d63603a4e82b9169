#pragma once
// The mail server of the suite, from section "CORREO" of "C:\VARSEL\Version\Textos.ini":
// SERVIDOR, PORT, USEASSL, USETLS, USEAEXCHANGE ("S"/"N"), and of our own CERTIFICADO (the
// authority file of a private CA), ESPERACONEXION and ESPERAENVIO (seconds to connect and
// for the whole transfer), REMITENTE, the mailbox unattended runs send from, TLSIMPLICITO
// ("S": "USEASSL" alone means TLS from the first byte on any port) and SALUDO (the name
// the client greets the server with, instead of the machine's own).
//
// "USEASSL" gives the connection its TLS layer and "USETLS" upgrades the session with
// STARTTLS over it, so the settings files of the suite say STARTTLS with both "S". "USEASSL"
// alone would be a session in clear; since a mailbox password must never cross one, it is
// read as TLS from the first byte where that is what the site meant (the SMTPS port, or
// TLSIMPLICITO "S") and refused otherwise.

#include <QString>

namespace platform::mail {

enum class Encryption {
    None,      // a clear connection: only for servers that take mail without a login
    StartTls,  // STARTTLS after the greeting, required: no fall-back to clear text
    ImplicitTls, // TLS from the first byte (SMTPS)
    Undecided, // "USEASSL" alone, neither on the SMTPS port nor said to be implicit: refused
};

// The port of TLS from the first byte.
constexpr int kSmtpsPort = 465;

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
    // Empty: the machine's fully qualified name.
    QString greetingName;
};

// The settings file's path, resolved under the suite root.
QString mailSettingsFile();
// A missing file or key gives its default: an empty host, port 0, no TLS, a login.
MailSettings readMailSettings(const QString& iniFile = mailSettingsFile());

} // namespace platform::mail
