/*
 * Checks how Windows paths under the suite's folder are mapped onto a real folder tree where case
 * matters. The fixture supplies a temporary root; its tests put files and folders there with known
 * spellings, then ask for them in other spellings and compare the result with what is on disk.
 * Paths outside the suite must come back with nothing but their separators changed. The last tests
 * set environment variables to check where the root and the library folder are taken from,
 * including their fallbacks.
 */
#include "platform/paths/SuitePaths.h"

#include "support/ScopedEnvironment.h"
#include "support/TemporarySuiteRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace platform;
using test_support::ScopedEnvironment;

namespace {

// googletest builds a new fixture for every test, so each one starts with its own root. A failed
// ASSERT inside a helper returns from that helper alone; the test that called it goes on.
class SuitePathsTest : public ::testing::Test {
protected:
    void makeFolder(const QString& relative) { ASSERT_TRUE(QDir(root.path()).mkpath(relative)); }
    void makeFile(const QString& relative)
    {
        // Opening a file does not create its folders, so they are made first. For a bare name such
        // as "Version" the path is ".", which already exists.
        ASSERT_TRUE(QDir(root.path()).mkpath(QFileInfo(relative).path()));
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Listing the real entries shows whether a second folder in another case was made, which a
    // resolved path alone would not reveal.
    QStringList entriesOfRoot() const
    {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    test_support::TemporarySuiteRoot root;
};

TEST_F(SuitePathsTest, SpellingsDifferingInCaseNameOneFolder)
{
    ASSERT_TRUE(makeSuiteFolder(QStringLiteral("C:\\VARSEL\\Version")));

    // The folder was created as "Version", so asking for "version" must give the spelling on disk.
    EXPECT_EQ(resolveSuitePath(QStringLiteral("c:\\Varsel\\version")), root.filePath("Version"));
    EXPECT_EQ(entriesOfRoot(), QStringList{"Version"});
}

TEST_F(SuitePathsTest, EachComponentTakesItsSpellingOnDisk)
{
    makeFile("Version/Textos.INI");
    makeFile("Version/help.ini");
    makeFile("Version/HELP.INI");
    makeFolder("Consultas/FormA");

    struct Case { const char* name; QString path; QString expectedRelative; };
    // Components are matched one at a time from the root. In the last case CONSULTAS becomes
    // Consultas, Otra does not exist, and from there on the text is kept as written, since there
    // is nothing on disk to match. Where two files differ only in case, the exact spelling wins
    // over a case-blind match.
    const std::vector<Case> cases = {
        {"file found in another case", "c:\\Varsel\\Version\\textos.ini", "Version/Textos.INI"},
        {"every component upper case", "C:\\VARSEL\\VERSION\\TEXTOS.INI", "Version/Textos.INI"},
        {"forward slashes, other drive", "d:/varsel/version/Textos.ini", "Version/Textos.INI"},
        {"repeated separators", "C:\\\\Varsel\\\\Version\\/textos.ini", "Version/Textos.INI"},
        {"exact spelling wins (lower)", "c:\\Varsel\\Version\\help.ini", "Version/help.ini"},
        {"exact spelling wins (upper)", "c:\\Varsel\\Version\\HELP.INI", "Version/HELP.INI"},
        {"missing file kept as written", "c:\\Varsel\\consultas\\forma\\Nueva.kqb",
         "Consultas/FormA/Nueva.kqb"},
        {"components after a missing one kept", "c:\\Varsel\\CONSULTAS\\Otra\\SUB\\x.kqb",
         "Consultas/Otra/SUB/x.kqb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isSuitePath(c.path));
        EXPECT_EQ(resolveSuitePath(c.path), root.filePath(c.expectedRelative));
    }
}

TEST_F(SuitePathsTest, TheSuiteFolderItselfResolvesToTheRoot)
{
    // No component is left after the suite's folder, so the result is the root itself without a
    // trailing slash, however many separators the input ends in.
    for (const QString& path : {QStringLiteral("c:\\Varsel"), QStringLiteral("C:\\VARSEL\\"),
                                QStringLiteral("c:/varsel//")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(resolveSuitePath(path), root.path());
    }
}

TEST_F(SuitePathsTest, PathsOutsideTheSuiteOnlyChangeTheirSeparators)
{
    // A folder that a case-blind match would pick if it were wrongly applied.
    makeFolder("Version");

    struct Case { const char* name; QString path; QString expected; };
    // The suite's folder must match as a whole component after a drive and a separator. "VarselX"
    // merely shares its beginning, "c:Varsel" has no separator after the drive, and "\Varsel" has
    // no drive.
    const std::vector<Case> cases = {
        {"relative", "version\\Textos.ini", "version/Textos.ini"},
        {"native absolute", "/tmp/Varsel/version", "/tmp/Varsel/version"},
        {"another Windows folder", "c:\\Windows\\win.ini", "c:/Windows/win.ini"},
        {"folder that only starts like the suite's", "C:\\VarselX\\Version", "C:/VarselX/Version"},
        {"drive-relative", "c:Varsel\\version", "c:Varsel/version"},
        {"no drive", "\\Varsel\\version", "/Varsel/version"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(isSuitePath(c.path));
        EXPECT_EQ(resolveSuitePath(c.path), c.expected);
    }
}

TEST_F(SuitePathsTest, MakingAFolderReusesFoldersDifferingInCase)
{
    makeFolder("Consultas");

    ASSERT_TRUE(makeSuiteFolder(QStringLiteral("c:\\VARSEL\\CONSULTAS\\FormA\\Sub")));

    EXPECT_EQ(entriesOfRoot(), QStringList{"Consultas"});
    EXPECT_TRUE(QFileInfo(root.filePath("Consultas/FormA/Sub")).isDir());
    // Asking again in lower case succeeds without creating anything: the folders made by the first
    // call are found and reused, as the listing below confirms.
    EXPECT_TRUE(makeSuiteFolder(QStringLiteral("c:\\varsel\\consultas\\forma\\sub")));
    EXPECT_EQ(QDir(root.filePath("Consultas")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"FormA"});
}

TEST_F(SuitePathsTest, MakingAFolderCreatesAMissingSuiteRoot)
{
    // Neither "nueva" nor "raiz" exists yet, so making the folder has to create the root's own
    // parents as well.
    const ScopedEnvironment suiteRootVariable("VARSEL_ROOT", root.filePath("nueva/raiz").toLocal8Bit());

    ASSERT_TRUE(makeSuiteFolder(QStringLiteral("c:\\Varsel\\Version")));

    EXPECT_TRUE(QFileInfo(root.filePath("nueva/raiz/Version")).isDir());
}

TEST_F(SuitePathsTest, MakingAFolderWhereAFileIsFails)
{
    makeFile("Version");

    // On a disk where case matters, a folder "version" could be made beside the file "Version".
    // Failure shows that the file was matched first and is in the way.
    EXPECT_FALSE(makeSuiteFolder(QStringLiteral("c:\\Varsel\\version")));
}

TEST(SuiteRoot, IsAbsoluteCleanAndReadAtEveryCall)
{
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME points to a temporary folder so that the fallback is known beforehand and does not
    // depend on who runs the test.
    const ScopedEnvironment homeVariable("HOME", home.path().toLocal8Bit());
    ScopedEnvironment suiteRootVariable("VARSEL_ROOT", std::nullopt);
    const QString fallback = home.path() + "/.local/share/varsel";

    struct Case { const char* name; std::optional<QByteArray> variable; QString expected; };
    const std::vector<Case> cases = {
        {"trailing slash dropped", QByteArray("/srv/varsel/"), "/srv/varsel"},
        {"dots and doubled slashes cleaned", QByteArray("/srv//x/../varsel/."), "/srv/varsel"},
        {"relative made absolute", QByteArray("raiz"), QDir::current().absoluteFilePath("raiz")},
        {"empty falls back to home", QByteArray(""), fallback},
        {"unset falls back to home", std::nullopt, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable changes within one process. A root remembered from the first call would
        // pass the first two cases, which expect the same folder, and fail at the third. An empty
        // value counts as unset.
        suiteRootVariable.set(c.variable);
        EXPECT_EQ(suiteRoot(), c.expected);
    }
}

TEST(SuiteLibraryPath, IsTheVariableWhenSetElseTheFolderOfTheBinaryHoldingTheCode)
{
    ScopedEnvironment libraryPathVariable("VARSEL_LIB_PATH", QByteArray("/opt/varsel/lib"));
    EXPECT_EQ(suiteLibraryPath(), QString("/opt/varsel/lib"));

    libraryPathVariable.set(std::nullopt);
    // With the variable unset, the folder of the test program is expected, as the build passes it
    // in. It is cleaned first so that both sides have the same form.
    EXPECT_EQ(suiteLibraryPath(), QDir::cleanPath(QStringLiteral(TEST_PROGRAM_FOLDER)));
}

} // namespace
