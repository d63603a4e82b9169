/*
 * Checks where kept files go and what they are called, against temporary folders and a fixed time.
 * The folder test points the environment at a home of its own, so the answer depends on the
 * user-dirs file it writes and on whether the folder named there exists. The name test goes from
 * cleaned-up names to names already taken, and the files it creates for the second part must come
 * after the first part's checks, which expect the plain name to be free.
 */
#include "platform/shell/KeptFiles.h"

#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::shell::freeKeptFileName;
using platform::shell::keptFilesFolder;
using test_support::ScopedEnvironment;

namespace {

TEST(KeptFilesFolder, IsTheDesktopsDocumentsFolderElseDocumentosInTheHomeFolder)
{
    const QTemporaryDir home;
    const ScopedEnvironment homeVariable("HOME", home.path().toLocal8Bit());
    // Set along with HOME, so that a configuration folder in the caller's environment cannot
    // decide the result.
    const ScopedEnvironment configVariable("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config")));
    QFile userDirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Mis documentos\"\n");
    userDirs.close();

    struct Case {
        const char* name;
        bool documentsFolderExists;
        QString expected;
    };
    for (const Case& c : {Case{"the desktop's folder", true, home.filePath(QStringLiteral("Mis documentos/VarseL"))},
                          Case{"none on disk", false, home.filePath(QStringLiteral("Documentos/VarseL"))}}) {
        SCOPED_TRACE(c.name);
        // The second case removes the folder that the first one made, while user-dirs.dirs goes on
        // naming it; the setting alone is not enough.
        if (c.documentsFolderExists)
            ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Mis documentos")));
        else
            ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Mis documentos"))).removeRecursively());
        EXPECT_EQ(keptFilesFolder(), c.expected);
    }
}

TEST(FreeKeptFileName, NamesTheReportAndTheTimeAndNeverAnExistingFile)
{
    const QTemporaryDir folder;
    const QDateTime when(QDate(2027, 1, 4), QTime(20, 51, 3));
    const QString first = folder.filePath(QStringLiteral("Contratos 2027-01-04 20.51.03.xlsx"));

    struct Case {
        const char* name;
        QString baseName;
        QString expected;
    };
    // Outer blanks are dropped, a slash turns into a hyphen, and a name that starts with a dot
    // gets "Libro" in front. The time is written with dots: 20:51:03 becomes 20.51.03.
    for (const Case& c : {
             Case{"report name and time", QStringLiteral(" Contratos "), first},
             Case{"a slash makes no folder", QStringLiteral("Planta/Personal"),
                  folder.filePath(QStringLiteral("Planta-Personal 2027-01-04 20.51.03.xlsx"))},
             Case{"no hidden file", QStringLiteral(".x"), folder.filePath(QStringLiteral("Libro.x 2027-01-04 20.51.03.xlsx"))},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(freeKeptFileName(folder.path(), c.baseName, QStringLiteral("xlsx"), when), c.expected);
    }

    // Takes the plain name and the one numbered (2), so the next free name is number (3).
    for (const QString& taken : {first, folder.filePath(QStringLiteral("Contratos 2027-01-04 20.51.03 (2).xlsx"))}) {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(freeKeptFileName(folder.path(), QStringLiteral("Contratos"), QStringLiteral("xlsx"), when),
              folder.filePath(QStringLiteral("Contratos 2027-01-04 20.51.03 (3).xlsx")));
}

} // namespace
