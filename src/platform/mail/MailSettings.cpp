/*
 * Reads section CORREO of the suite's INI file into a MailSettings. A missing value or one that is
 * no number falls back to a default instead of raising an error, so the result may still be
 * unusable; sendMail applies its own checks to it before it connects.
 */
#include "platform/mail/MailSettings.h"

#include "platform/ini/IniFile.h"
#include "platform/paths/SuitePaths.h"

namespace platform::mail {
namespace {

const QString kSection = QStringLiteral("CORREO");

// Only "S" or "s" counts as yes: a missing key reads as "N", and values such as "1" or "SI" give
// false too.
bool yes(const IniFile& ini, const char* key)
{
    return ini.readString(kSection, QString::fromLatin1(key), QStringLiteral("N")).compare(u"S", Qt::CaseInsensitive) == 0;
}

int number(const IniFile& ini, const char* key, int fallback)
{
    bool ok = false;
    const int value = ini.readString(kSection, QString::fromLatin1(key), QString()).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QString mailSettingsFile()
{
    return resolveSuitePath(QStringLiteral("C:\\VARSEL\\Version\\Textos.ini"));
}

MailSettings readMailSettings(const QString& iniFile)
{
    const IniFile ini(iniFile);
    MailSettings settings;
    settings.host = ini.readString(kSection, QStringLiteral("SERVIDOR"), QString());
    settings.port = number(ini, "PORT", 0);
    // The port must already be read here, since the USEASSL branch compares it: 465 gives
    // ImplicitTls, 25 without TLSIMPLICITO "S" gives Undecided.
    if (yes(ini, "USETLS"))
        settings.encryption = Encryption::StartTls;
    else if (yes(ini, "USEASSL"))
        settings.encryption = settings.port == kSmtpsPort || yes(ini, "TLSIMPLICITO") ? Encryption::ImplicitTls
                                                                                       : Encryption::Undecided;
    settings.withoutLogin = yes(ini, "USEAEXCHANGE");
    settings.certificateAuthorityFile = ini.readString(kSection, QStringLiteral("CERTIFICADO"), QString());
    settings.unattendedSender = ini.readString(kSection, QStringLiteral("REMITENTE"), QString());
    settings.greetingName = ini.readString(kSection, QStringLiteral("SALUDO"), QString()).trimmed();
    // Source of the fallbacks below: ESPERACONEXION missing or "abc" gives 15, while "-5" is a
    // number and is raised to 1.
    const MailSettings defaults;
    // A plain 0 or less would mean "wait for ever" to libcurl.
    settings.connectTimeoutSeconds = qMax(1, number(ini, "ESPERACONEXION", defaults.connectTimeoutSeconds));
    settings.transferTimeoutSeconds = qMax(1, number(ini, "ESPERAENVIO", defaults.transferTimeoutSeconds));
    return settings;
}

} // namespace platform::mail
