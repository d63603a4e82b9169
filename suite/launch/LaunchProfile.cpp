/*
 * Gathers the launch values in layers: the profile file first, then the command-line options on
 * top, and last a default module path if none has been named. The credential takes a side path: it
 * is read only from a profile closed to group and others, and credentialKnown tells the window
 * whether it still has to prompt. Failures come back as text, so a caller has to look at errorText
 * before using the settings.
 */
#include "launch/LaunchProfile.h"

#include "platform/ini/IniFile.h"
#include "platform/paths/SuitePaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("Lanzamiento");
const QString kCredentialSection = QStringLiteral("Credencial");

// Tests the read bits of group and others: mode 0600 passes, 0640 fails on the group bit.
bool onlyOwnerCanRead(const QString& filePath)
{
    const QFileDevice::Permissions permissions = QFileInfo(filePath).permissions();
    return !(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

QString defaultModulePath()
{
    // A program in /opt/suite/bin gives /opt/suite/bin/../lib/libKPsLista.so, which cleanPath()
    // shortens to /opt/suite/lib/libKPsLista.so.
    const QString nextToMenu =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/libKPsLista.so"));
    return QDir::cleanPath(nextToMenu);
}

} // namespace

QString defaultProfilePath()
{
    return platform::suiteRoot() + QStringLiteral("/Menu/lanzamiento.ini");
}

LaunchSettings readLaunchProfile(const QString& profilePath)
{
    LaunchSettings settings;
    const platform::IniFile file(profilePath);
    LaunchValues& values = settings.values;
    values.protocol = file.readString(kSection, QStringLiteral("Protocolo"), QString());
    values.loginData0 = file.readString(kSection, QStringLiteral("Sesion"), QString());
    values.server = file.readString(kSection, QStringLiteral("Servidor"), QString());
    values.userCode = file.readString(kSection, QStringLiteral("Usuario"), QString());
    values.permissions = file.readString(kSection, QStringLiteral("Permisos"), QString());
    values.criteria = file.readString(kSection, QStringLiteral("Criterio"), QString());
    values.clientVersionAndDate = file.readString(kSection, QStringLiteral("Version"), QString());
    settings.modulePath = file.readString(kSection, QStringLiteral("Modulo"), QString());
    if (settings.modulePath.isEmpty())
        settings.modulePath = defaultModulePath();
    if (file.valueExists(kCredentialSection, QStringLiteral("Clave"))) {
        // credentialKnown follows the key's presence, not its content. When others can read the
        // file, the credential stays empty and the flag false, so the window prompts after showing
        // the warning.
        if (onlyOwnerCanRead(profilePath)) {
            values.credential = file.readString(kCredentialSection, QStringLiteral("Clave"), QString());
            settings.credentialKnown = true;
        } else {
            settings.warnings.append(
                QStringLiteral("El perfil %1 guarda la clave pero otros usuarios pueden leerlo; "
                               "no se usará. Proteja el archivo (chmod 600) o quite la clave.")
                    .arg(QDir::toNativeSeparators(profilePath)));
        }
    }
    return settings;
}

LaunchSettings readLaunchSettings(const QStringList& arguments, QString& errorText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Menú de VarseL: carga un módulo y muestra su ventana."));
    parser.addHelpOption();
    const QCommandLineOption module({QStringLiteral("m"), QStringLiteral("modulo")},
                                    QStringLiteral("Librería del módulo."), QStringLiteral("archivo"));
    const QCommandLineOption profile({QStringLiteral("p"), QStringLiteral("perfil")},
                                     QStringLiteral("Perfil de lanzamiento."), QStringLiteral("archivo"));
    const QCommandLineOption protocol(QStringLiteral("protocolo"), QStringLiteral("Protocolo de conexión (DCOM u otro)."), QStringLiteral("texto"));
    const QCommandLineOption loginData(QStringLiteral("sesion"), QStringLiteral("Dato de sesión del menú."), QStringLiteral("texto"));
    const QCommandLineOption server(QStringLiteral("servidor"), QStringLiteral("Servidor de aplicaciones."), QStringLiteral("equipo"));
    const QCommandLineOption user(QStringLiteral("usuario"), QStringLiteral("Código de usuario."), QStringLiteral("código"));
    const QCommandLineOption permissions(QStringLiteral("permisos"), QStringLiteral("Cadena de permisos."), QStringLiteral("texto"));
    const QCommandLineOption criteria(QStringLiteral("criterio"), QStringLiteral("Criterio de lanzamiento."), QStringLiteral("texto"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Versión y fecha del cliente (versión;fecha)."), QStringLiteral("texto"));
    parser.addOptions({module, profile, protocol, loginData, server, user, permissions, criteria, version});

    LaunchSettings settings;
    // parse() reports a bad option through its result, where process() would print the message and
    // end the program itself; here the caller decides how to show the text.
    if (!parser.parse(arguments)) {
        errorText = parser.errorText();
        return settings;
    }
    // parse() does not act on the help option, so it is looked up here; the help text travels in
    // errorText and stops the start like an error.
    if (parser.isSet(QStringLiteral("help"))) {
        errorText = parser.helpText();
        return settings;
    }

    // A missing default profile is normal and leaves the values empty; a missing one named with
    // --perfil ends with an error.
    const QString profilePath = parser.isSet(profile) ? parser.value(profile) : defaultProfilePath();
    if (QFileInfo::exists(profilePath)) {
        settings = readLaunchProfile(profilePath);
    } else if (parser.isSet(profile)) {
        errorText = QStringLiteral("No existe el perfil de lanzamiento %1.").arg(profilePath);
        return settings;
    }

    // Goes by whether the option was given, not by its text: --servidor= with nothing after it
    // empties the profile's server, while leaving the option out keeps it.
    const auto override = [&parser](const QCommandLineOption& option, QString& value) {
        if (parser.isSet(option))
            value = parser.value(option);
    };
    override(module, settings.modulePath);
    override(protocol, settings.values.protocol);
    override(loginData, settings.values.loginData0);
    override(server, settings.values.server);
    override(user, settings.values.userCode);
    override(permissions, settings.values.permissions);
    override(criteria, settings.values.criteria);
    override(version, settings.values.clientVersionAndDate);
    // Needed again after the profile's own default: without a profile nothing has set the path,
    // and an empty --modulo= clears it.
    if (settings.modulePath.isEmpty())
        settings.modulePath = defaultModulePath();
    return settings;
}
