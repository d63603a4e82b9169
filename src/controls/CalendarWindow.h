#pragma once
// The suite's unit UDateInfo (TVarselDate).
// The suite's calendar window: a borderless, rounded window with a month calendar in
// which the user picks one day.

#include <QDialog>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

// What the calendar answers when the user closes it without choosing.
inline const QString UnknownDate = QStringLiteral("Unknown");

class TVarselDate : public QDialog {
    Q_OBJECT
public:
    explicit TVarselDate(QWidget* AOwner = nullptr);

    // Shows the calendar modally on the date Buffer holds (in the short date format; today
    // when it is not a date) and leaves in Buffer the day chosen, in the short date format
    // and cut to MaxLen characters, or UnknownDate when the calendar was cancelled.
    void GetDate(QString& Buffer, int MaxLen);

    QLabel* Image2;
    QToolButton* SpeedButton1;
    QCalendarWidget* MnthClndrVarsel;
    QPushButton* BtnAceptar;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
};
