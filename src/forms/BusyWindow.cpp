// The suite's unit UGnEspera (TFrmEspera): the busy window.
#include "forms/BusyWindow.h"

#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

QString elapsedClockText(qint64 elapsedSeconds)
{
    // A clock set back meanwhile must not show a negative time.
    const qint64 seconds = std::max<qint64>(elapsedSeconds, 0);
    return QStringLiteral("%1h:%2m:%3s")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TFrmEspera::TFrmEspera(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , Label1(new QLabel(QStringLiteral("Exportando a Excel, espere un momento por favor."), this))
    , LblTimeEllapsed(new QLabel(elapsedClockText(0), this))
    , ProgressBar1(new QProgressBar(this))
    , Timer1(new QTimer(this))
{
    // Only the caller closes the window, when the work is done: it has no close button.
    setObjectName(QStringLiteral("FrmEspera"));
    setWindowTitle(QStringLiteral("Procesando"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(267, 75);

    Label1->setObjectName(QStringLiteral("Label1"));
    // Where the face at hand is wider than the suite's own, the message takes two lines
    // rather than losing its end.
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    LblTimeEllapsed->setObjectName(QStringLiteral("LblTimeEllapsed"));
    LblTimeEllapsed->setAlignment(Qt::AlignCenter);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // No range: the bar runs as a busy indicator and animates by itself.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(14);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(3);
    layout->addWidget(Label1, 1);
    layout->addWidget(LblTimeEllapsed);
    layout->addWidget(ProgressBar1);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    platform::connectGuarded(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Done here rather than in showEvent, which comes before the window is on the screen: the
// pending messages processed after showing are what paints the window before the work starts.
void TFrmEspera::setVisible(bool visible)
{
    const bool appearing = visible && !isVisible();
    if (appearing)
        centreOnScreen();
    QWidget::setVisible(visible);
    if (!visible) {
        Timer1->stop();
        return;
    }
    if (!appearing)
        return;
    // Only a window on the screen knows the size of its frame.
    centreOnScreen();
    platform::Application& application = platform::Application::instance();
    application.processMessages();
    gDtHorInic = QDateTime::currentDateTime();
    Timer1->start();
    application.processMessages();
}

void TFrmEspera::centreOnScreen()
{
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void TFrmEspera::Timer1Timer()
{
    LblTimeEllapsed->setText(elapsedClockText(gDtHorInic.secsTo(QDateTime::currentDateTime())));
    LblTimeEllapsed->repaint();
    platform::Application::instance().processMessages();
}

BusyWindowScope::BusyWindowScope(const QString& message) : window_(platform::Application::instance().mainForm())
{
    window_.Label1->setText(message);
    window_.show();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyWindowScope::~BusyWindowScope()
{
    QGuiApplication::restoreOverrideCursor();
    window_.close();
}
