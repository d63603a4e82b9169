/*
 * Checks the private folders in which files are handed to other programs: who may enter them, how
 * long they last and what is refused. Holders with the same name share a root below the temporary
 * folder, and each gets a folder of its own there through path(). A holder's end leaves its files;
 * the start of a later holder clears what the ended ones left. TMPDIR has to be set before the
 * first holder is made, so that the real temporary folder stays untouched.
 */
#include "platform/shell/HandOverFolder.h"

#include "platform/errors/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using platform::shell::HandOverFolder;

namespace {

class HandOver : public testing::Test {
protected:
    // Qt takes the temporary folder from TMPDIR, so the roots land inside a directory that
    // disappears with the fixture.
    void SetUp() override { qputenv("TMPDIR", temporary_.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Asks the holder for its path, which throws if the root is refused, and leaves an empty file
    // there. The file is closed on return, so later checks look at the disk alone.
    static QString putFile(HandOverFolder& folder)
    {
        const QString name = QDir(folder.path()).filePath(QStringLiteral("libro.xlsx"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return name;
    }

    QTemporaryDir temporary_;
};

TEST_F(HandOver, FilesStayPrivateUntilTheNextHolderFindsTheirHolderGone)
{
    // Held by pointer so that the test chooses the moment at which the holder ends.
    auto first = std::make_unique<HandOverFolder>(QStringLiteral("prueba"));
    const QString firstFile = putFile(*first);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(first->root()).constData(), &status), 0);
    // The mask drops the file type bits from the mode; 0700 leaves the owner alone with access.
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    EXPECT_TRUE(first->root().startsWith(temporary_.path()));

    // A holder started while the first lives leaves its files alone.
    auto second = std::make_unique<HandOverFolder>(QStringLiteral("prueba"));
    const QString secondFile = putFile(*second);
    // Same name and same file name, yet separate folders: neither holder can overwrite the other's
    // file.
    EXPECT_NE(QFileInfo(firstFile).path(), QFileInfo(secondFile).path());
    EXPECT_TRUE(QFile::exists(firstFile));

    // Gone, the first leaves its file for whoever still reads it ...
    first.reset();
    EXPECT_TRUE(QFile::exists(firstFile));
    // ... until the next start, which removes it and nothing of the living.
    const HandOverFolder third(QStringLiteral("prueba"));
    // Constructing the third holder was enough, without a call to path(). The first holder's whole
    // folder has gone, not just the file in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(firstFile).path()));
    EXPECT_TRUE(QFile::exists(secondFile));
    second.reset();
    const HandOverFolder fourth(QStringLiteral("prueba"));
    // The root is empty although the third holder still lives, because it never asked for a path
    // and so has no folder here.
    EXPECT_EQ(QDir(fourth.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(HandOver, AFolderOthersMayEnterOrALinkIsRefused)
{
    HandOverFolder probe(QStringLiteral("abierta"));
    // Succeeds only because neither the constructor nor root() creates the folder. The chmod that
    // follows is needed because the umask may take bits from mkdir's mode: 077 would turn 0755
    // into a private 0700.
    ASSERT_EQ(::mkdir(QFile::encodeName(probe.root()).constData(), 0755), 0);
    ::chmod(QFile::encodeName(probe.root()).constData(), 0755);
    EXPECT_THROW(probe.path(), platform::EInOutError);

    HandOverFolder linked(QStringLiteral("enlazada"));
    QTemporaryDir elsewhere;
    ::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700);
    // The target has mode 0700, so it is the link itself that gets refused and not the access
    // rights behind it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), linked.root()));
    EXPECT_THROW(linked.path(), platform::EInOutError);
    // The refusal came before anything was written through the link.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
