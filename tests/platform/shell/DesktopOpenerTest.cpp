/*
 * Checks how a file is handed to the desktop's opener and how the opener's end becomes a yes or
 * no. Each test points VARSEL_OPENER at a shell script written on the spot, calls openWithDesktop
 * and then reads the log the script appended to. The variable is set before the call it is meant
 * for and cleared after each test, since it belongs to the whole process.
 */
#include "platform/shell/DesktopOpener.h"

#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using platform::shell::openWithDesktop;

namespace {

// Real programs stand for the desktop's opener: small scripts that log what they were
// given and answer as an opener would.
class Opener : public testing::Test {
protected:
    // Runs before the fixture's folder is removed, so no later test inherits a setting that names
    // a deleted script.
    void TearDown() override { qunsetenv("VARSEL_OPENER"); }

    // Writes an executable script and returns its path. `name` becomes the file name and may hold
    // blanks; `body` runs after the logging and decides how the script ends.
    QString script(const QString& name, const QString& body)
    {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // "$*" joins the arguments with blanks, which makes one line per call, and ">>" keeps the
        // lines of earlier scripts. Logging comes first so that a script that kills itself has
        // already left its line.
        file.write(("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log() + "'\n" + body + '\n').toUtf8());
        // Flushes the text and gives up the write handle: Linux refuses to execute a file that is
        // still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString log() const { return folder_.filePath(QStringLiteral("given.log")); }
    QStringList given() const
    {
        QFile file(log());
        // No log means that no script ran, which reads as an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir folder_;
    const QString workbook_ = QStringLiteral("/tmp/libro de prueba.xlsx");
};

TEST_F(Opener, ItsExitStatusTellsWhetherAProgramTookTheFile)
{
    // `body` is the shell line that ends the script, `shown` the answer expected for that ending.
    struct Case {
        const char* name;
        const char* body;
        bool shown;
    };
    // Only status 0 counts as shown. The last script sends itself a segmentation fault, so it ends
    // by a signal and has no exit status of its own.
    for (const Case& c : {Case{"found", "exit 0", true}, Case{"no-program-for-the-kind", "exit 3", false},
                          Case{"action-failed", "exit 4", false}, Case{"crashed", "kill -SEGV $$", false}}) {
        SCOPED_TRACE(c.name);
        qputenv("VARSEL_OPENER", script(QString::fromLatin1(c.name), QString::fromLatin1(c.body)).toLocal8Bit());
        EXPECT_EQ(openWithDesktop(workbook_), c.shown);
    }
    // All four scripts share one log, so it holds four lines: the three that failed were given the
    // file too.
    EXPECT_EQ(given(), QStringList(4, workbook_)) << "the file comes as one argument";
}

TEST_F(Opener, TheSettingIsACommandLineAndTheFileComesLast)
{
    const QString opener = script(QStringLiteral("abrir con"), QStringLiteral("exit 0"));
    // The quotes keep the blank inside the script's name from splitting it. The option then
    // arrives as the first argument and the workbook after it, which logs "--nueva-ventana
    // /tmp/libro de prueba.xlsx".
    qputenv("VARSEL_OPENER", ('"' + opener + "\" --nueva-ventana").toLocal8Bit());
    EXPECT_TRUE(openWithDesktop(workbook_));
    EXPECT_EQ(given(), QStringList{QStringLiteral("--nueva-ventana ") + workbook_});
}

TEST_F(Opener, AnOpenerThatCannotStartShowsNothing)
{
    qputenv("VARSEL_OPENER", folder_.filePath(QStringLiteral("no-existe")).toLocal8Bit());
    EXPECT_FALSE(openWithDesktop(workbook_));
    // The tests draw off the screen: without a setting there is no desktop to hand to,
    // whatever opener the machine has.
    qunsetenv("VARSEL_OPENER");
    EXPECT_FALSE(openWithDesktop(workbook_));
}

TEST_F(Opener, OneStillRunningWhenTheAnswerIsDueHasTheProgramInTheForeground)
{
    // "exec" replaces the shell with the sleep, so the process killed below is the sleeping one
    // and no orphan stays behind for ten minutes.
    qputenv("VARSEL_OPENER", script(QStringLiteral("foreground"), QStringLiteral("exec sleep 600")).toLocal8Bit());
    // The script sleeps far longer than the 300 milliseconds allowed; running out of time counts
    // as shown, not as a failure.
    EXPECT_TRUE(openWithDesktop(workbook_, std::chrono::milliseconds(300)));
    // It is left running, with whatever it started; the application ends it at the latest.
    QList<QProcess*> running;
    // Openers are found as children of the application object. Finished ones may still hang there,
    // hence the filter on the running state.
    for (QProcess* opener : QCoreApplication::instance()->findChildren<QProcess*>()) {
        if (opener->state() == QProcess::Running)
            running << opener;
    }
    ASSERT_EQ(running.size(), 1);
    // Ends and reaps the process now instead of leaving it to the application's end.
    running[0]->kill();
    EXPECT_TRUE(running[0]->waitForFinished());
}

} // namespace
