// The busy window: its clock text, the clock it starts when shown, and its layout.

#include "forms/BusyWindow.h"

#include "support/QtPrinters.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(BusyWindowClock, ShowsHoursMinutesAndSecondsWithTheirUnits)
{
    const struct {
        qint64 seconds;
        QString expected;
    } cases[] = {
        {0, QStringLiteral("0h:00m:00s")},
        {125, QStringLiteral("0h:02m:05s")},
        {3599, QStringLiteral("0h:59m:59s")},
        {3600, QStringLiteral("1h:00m:00s")},
        {36000 + 61, QStringLiteral("10h:01m:01s")},
        // A day is 24 hours, not the start of a new day on the clock.
        {90000, QStringLiteral("25h:00m:00s")},
        {-5, QStringLiteral("0h:00m:00s")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elapsedClockText(c.seconds), c.expected) << c.seconds;
}

TEST(BusyWindow, ShowingStartsTheClockAndEachTickShowsTheTimeSinceThen)
{
    TFrmEspera window;
    EXPECT_FALSE(window.Timer1->isActive());
    const QDateTime before = QDateTime::currentDateTime();
    window.show();
    EXPECT_TRUE(window.Timer1->isActive());
    EXPECT_EQ(window.Timer1->interval(), 1000);
    EXPECT_GE(window.gDtHorInic, before);
    EXPECT_EQ(window.LblTimeEllapsed->text(), QStringLiteral("0h:00m:00s"));

    // Half a second off a whole count, so that the tick reads 125 s however long it takes.
    window.gDtHorInic = QDateTime::currentDateTime().addMSecs(-125500);
    window.Timer1Timer();
    EXPECT_EQ(window.LblTimeEllapsed->text(), QStringLiteral("0h:02m:05s"));

    window.close();
    EXPECT_FALSE(window.Timer1->isActive());
}

TEST(BusyWindow, IsTheFixedProcessingWindowCentredOnTheScreen)
{
    TFrmEspera window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Procesando"));
    EXPECT_EQ(window.size(), QSize(267, 75));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.frameGeometry().center(), window.screen()->availableGeometry().center());
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Exportando a Excel, espere un momento por favor."));
    EXPECT_EQ(window.ProgressBar1->maximum(), 0);
    // Whatever the face at hand, the whole message and the clock fit above the bar.
    for (const QLabel* label : {window.Label1, window.LblTimeEllapsed}) {
        SCOPED_TRACE(label->objectName().toStdString());
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << label->objectName().toStdString();
        EXPECT_LT(label->geometry().bottom(), window.ProgressBar1->geometry().top());
    }
    EXPECT_TRUE(window.rect().contains(window.ProgressBar1->geometry()));
}

// With the face it was drawn with the message takes one line of the window, as drawn; a
// wider stand-in for Tahoma would wrap it.
TEST(BusyWindow, ShowsItsMessageOnOneLineInTheFaceItWasDrawnWith)
{
    TFrmEspera window;
    window.show();
    EXPECT_EQ(QFontInfo(window.Label1->font()).family(), QStringLiteral("Tahoma"));
    const QFontMetrics metrics(window.Label1->font());
    EXPECT_LE(metrics.horizontalAdvance(window.Label1->text()), window.Label1->width());
}

} // namespace
