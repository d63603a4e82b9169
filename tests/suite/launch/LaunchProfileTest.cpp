/*
 * Checks how the launch settings are put together from an ini profile and the command line. Each
 * test writes a profile with chosen file permissions into its own temporary folder, passes its
 * path with --perfil and inspects the LaunchSettings and the error text that come back. The
 * permissions matter because the credential is accepted only from a file that others cannot read.
 */
#include "launch/LaunchProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LaunchProfileTest : public ::testing::Test {
protected:
    // Writes the profile and returns its path. The name is fixed, so a second call in the same
    // test replaces the first profile.
    QString writeProfile(const QByteArray& content, QFileDevice::Permissions permissions)
    {
        const QString path = folder_.filePath(QStringLiteral("lanzamiento.ini"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.close();
        // Set explicitly after the file is closed, because the mode a new file gets depends on the
        // umask of whoever runs the tests.
        QFile::setPermissions(path, permissions);
        return path;
    }
    static LaunchSettings read(const QStringList& options, QString& errorText)
    {
        // The program name goes first, as in a real argument list, so that the options start at
        // the second place.
        return readLaunchSettings(QStringList{QStringLiteral("varsel-menu")} + options, errorText);
    }

    QTemporaryDir folder_;
    // The key usuario is in lower case although the others begin with a capital, and it must still
    // be read as the user code. The version value holds a semicolon, which must not cut it short.
    const QByteArray profile_ = "[Lanzamiento]\nProtocolo=DCOM\nServidor=localhost\nusuario=ANA\n"
                                "Permisos=1CSSS\nVersion=1.0;01/12/2026\nModulo=/opt/libKPsLista.so\n"
                                "[Credencial]\nClave=secreta\n";
};

TEST_F(LaunchProfileTest, AProfileOnlyItsOwnerCanReadGivesTheCredential)
{
    const QString path = writeProfile(profile_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString errorText;
    const LaunchSettings settings = read({QStringLiteral("--perfil"), path}, errorText);
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_TRUE(settings.credentialKnown);
    EXPECT_EQ(settings.values.credential, QStringLiteral("secreta"));
    EXPECT_EQ(settings.values.userCode, QStringLiteral("ANA"));
    EXPECT_EQ(settings.values.permissions, QStringLiteral("1CSSS"));
    EXPECT_EQ(settings.values.clientVersionAndDate, QStringLiteral("1.0;01/12/2026"));
    EXPECT_EQ(settings.modulePath, QStringLiteral("/opt/libKPsLista.so"));
    EXPECT_TRUE(settings.warnings.isEmpty());
}

TEST_F(LaunchProfileTest, ACredentialInAProfileOthersCanReadIsIgnoredWithAWarning)
{
    // This is mode 644, while the warning must recommend 600.
    const QString path = writeProfile(profile_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QString errorText;
    const LaunchSettings settings = read({QStringLiteral("--perfil"), path}, errorText);
    EXPECT_FALSE(settings.credentialKnown);
    EXPECT_TRUE(settings.values.credential.isEmpty());
    ASSERT_EQ(settings.warnings.size(), 1);
    EXPECT_TRUE(settings.warnings[0].contains(QStringLiteral("chmod 600")));
}

TEST_F(LaunchProfileTest, TheCommandLineOverridesTheProfileButNeverCarriesTheCredential)
{
    const QString path = writeProfile(profile_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString errorText;
    const LaunchSettings settings =
        read({QStringLiteral("--perfil"), path, QStringLiteral("--usuario"), QStringLiteral("LUIS"),
              QStringLiteral("--criterio"), QStringLiteral("\"AND COD_EMPL = 7\"")},
             errorText);
    // LUIS replaces the ANA of the profile, while the server, not given as an option, still comes
    // from the profile.
    EXPECT_EQ(settings.values.userCode, QStringLiteral("LUIS"));
    // The quotes are part of the value and must survive the reading.
    EXPECT_EQ(settings.values.criteria, QStringLiteral("\"AND COD_EMPL = 7\""));
    EXPECT_EQ(settings.values.server, QStringLiteral("localhost"));

    // A password on the command line could be seen in the process list, so the option has to give
    // an error.
    read({QStringLiteral("--clave"), QStringLiteral("secreta")}, errorText);
    EXPECT_FALSE(errorText.isEmpty());
}

TEST_F(LaunchProfileTest, ANamedProfileThatDoesNotExistIsAnError)
{
    QString errorText;
    read({QStringLiteral("--perfil"), folder_.filePath(QStringLiteral("no-existe.ini"))}, errorText);
    EXPECT_TRUE(errorText.contains(QStringLiteral("No existe el perfil")));
}

} // namespace
