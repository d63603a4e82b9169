#pragma once
// The suite's unit UGnEspera (TFrmEspera).
// The busy window of long operations: a message, a running clock and a busy bar. The
// caller shows it (modeless) before the work and closes it afterwards; the work itself
// processes pending messages now and then, which is when the clock moves on.

#include <QDateTime>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

// The clock text of elapsed whole seconds: hours, then minutes and seconds with two digits,
// each followed by its unit letter and joined by colons ("0h:02m:05s").
QString elapsedClockText(qint64 elapsedSeconds);

class TFrmEspera : public QWidget {
    Q_OBJECT
public:
    explicit TFrmEspera(QWidget* owner = nullptr);

    // Showing starts the clock; hiding (closing) stops it.
    void setVisible(bool visible) override;

    // The timer's tick: shows the time elapsed since gDtHorInic.
    void Timer1Timer();

    QLabel* Label1;
    QLabel* LblTimeEllapsed;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;
    // When the window was last shown.
    QDateTime gDtHorInic;

private:
    void centreOnScreen();
};

// The busy window with the message given, and the wait cursor, for as long as the scope
// lasts, over the application's main form.
class BusyWindowScope {
public:
    explicit BusyWindowScope(const QString& message);
    ~BusyWindowScope();
    BusyWindowScope(const BusyWindowScope&) = delete;
    BusyWindowScope& operator=(const BusyWindowScope&) = delete;

private:
    TFrmEspera window_;
};
