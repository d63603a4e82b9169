// The manual F1 opens, as shipped: every page a control asks for is in it, and every
// picture and link in it leads somewhere.

#include "forms/HelpViewer.h"
#include "platform/app/HelpContexts.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>

using platform::HelpContext;

namespace {

// A file that cannot be opened records a failure without stopping the test: the read then yields
// an empty text, and the caller's own checks run on that.
QString manual()
{
    QFile file(QStringLiteral(KPSLISTA_MANUAL));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << KPSLISTA_MANUAL;
    return QString::fromUtf8(file.readAll());
}

// Returns the first group of every match in text order, repeats included. The page check counts
// those repeats, so removing duplicates here would hide a page number used twice.
QStringList captures(const QString& text, const char* pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch& match : QRegularExpression(QString::fromLatin1(pattern)).globalMatch(text))
        found << match.captured(1);
    return found;
}

TEST(Manual, HasAPageForEveryContextAControlAsksFor)
{
    // The pattern itself contains )" after the digits, which would end a plain raw string; the re
    // delimiter keeps it whole.
    const QStringList anchors = captures(manual(), R"re(<a name="(\d+)">)re");
    const std::pair<const char*, HelpContext> contexts[] = {
        {"start", HelpContext::Start},
        {"reports", HelpContext::Reports},
        {"period", HelpContext::Period},
        {"subtitle", HelpContext::Subtitle},
        {"selection", HelpContext::Selection},
        {"excel export", HelpContext::ExcelExport},
        {"preview", HelpContext::Preview},
        {"notes", HelpContext::Notes},
        {"grid", HelpContext::Grid},
        {"query by example", HelpContext::QueryByExample},
        {"criteria", HelpContext::Criteria},
        {"field search", HelpContext::FieldSearch},
        {"operators", HelpContext::Operators},
        {"ordering", HelpContext::Ordering},
        {"saved queries", HelpContext::SavedQueries},
        {"additional filters", HelpContext::AdditionalFilters},
        {"alerts", HelpContext::Alerts},
        {"attachments", HelpContext::Attachments},
        {"note mail", HelpContext::NoteMail},
        {"note printing", HelpContext::NotePrinting},
    };
    for (const auto& [name, context] : contexts) {
        SCOPED_TRACE(name);
        // An anchor's name is the context's number in decimal. A count of 0 is a missing page, and
        // 2 would leave the jump ambiguous, so exactly one is asked for.
        EXPECT_EQ(anchors.count(QString::number(static_cast<int>(context))), 1);
    }
}

TEST(Manual, EveryLinkAndPictureLeadsSomewhere)
{
    const QString text = manual();
    const QStringList anchors = captures(text, R"re(<a name="(\d+)">)re");
    for (const QString& link : captures(text, R"re(<a href="#(\d+)">)re")) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_TRUE(anchors.contains(link));
    }
    const QStringList pictures = captures(text, R"re(<img src="([^"]+)")re");
    // With no pictures found the loop below would check nothing and pass, for instance if the img
    // tags came to be written differently.
    EXPECT_FALSE(pictures.isEmpty());
    for (const QString& picture : pictures) {
        SCOPED_TRACE(picture.toStdString());
        // Picture paths are relative to the manual's folder, not to the working directory. The
        // image is null both when the file is missing and when it cannot be decoded.
        const QImage image(QFileInfo(QStringLiteral(KPSLISTA_MANUAL)).dir().filePath(picture));
        EXPECT_FALSE(image.isNull()) << "a picture of the program, made by scripts/help-pictures";
    }
}

TEST(Manual, OpensAtThePageOfTheContext)
{
    struct Case {
        const char* name;
        HelpContext context;
        const char* heading;
    };
    for (const Case& c : {Case{"criteria", HelpContext::Criteria, "Escribir criterios"},
                          Case{"alerts", HelpContext::Alerts, "Alertas"},
                          Case{"excel export", HelpContext::ExcelExport, "Exportación a Excel"}}) {
        SCOPED_TRACE(c.name);
        THelpViewer viewer(nullptr, QStringLiteral(KPSLISTA_MANUAL), static_cast<int>(c.context));
        viewer.resize(800, 600);
        viewer.show();
        // Pending show and layout events must run before positions and the scroll bar are read.
        QApplication::processEvents();
        // The page's heading is at the top of what shows.
        const QTextCursor top = viewer.TxtAyuda->cursorForPosition(QPoint(10, 10));
        QTextCursor block(top.block());
        // Looks at the top block and at most the three after it; a heading two blocks down stops
        // the loop after two moves. Moving a copy leaves top in place for the failure message.
        for (int line = 0; line < 3 && !block.block().text().contains(QString::fromUtf8(c.heading)); ++line)
            block.movePosition(QTextCursor::NextBlock);
        EXPECT_TRUE(block.block().text().contains(QString::fromUtf8(c.heading))) << top.block().text().toStdString();
        // A viewer that ignored the context would stay at 0, so each case needs a page below the
        // manual's start.
        EXPECT_GT(viewer.TxtAyuda->verticalScrollBar()->value(), 0);
        if (const QString folder = qEnvironmentVariable("KPSLISTA_RENDER_DIR"); !folder.isEmpty())
            viewer.grab().save(QDir(folder).filePath(QStringLiteral("ayuda-%1.png").arg(static_cast<int>(c.context))));
    }
}

} // namespace
