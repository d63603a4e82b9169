// The suite's unit UDateInfo (TVarselDate): the calendar window.
#include "controls/CalendarWindow.h"

#include "platform/app/Dialogs.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "resources/SuiteResources.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

// The starting date of the calendar, from the request until the window shows.
QString gStFechaInicial;

// The title colour of the suite's calendars (the Windows colour value 12287023).
const QColor titleColour(47, 124, 187);

// A rectangle with corners cut as ellipses of the given width and height.
QRegion roundedRegion(QSize size, int ellipseWidth, int ellipseHeight)
{
    // The radii are half the ellipse's sides: 17 by 17 gives corners of radius 8.5.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), ellipseWidth / 2.0, ellipseHeight / 2.0);
    // A region cannot be built from curves, so the outline becomes a polygon with whole-pixel
    // points.
    return QRegion(path.toFillPolygon().toPolygon());
}

// Starts from the calendar's own palette and replaces only the roles named here, so the others
// keep their values. Text and window colours come from the application's palette, while the day
// grid stays white.
void colourCalendar(QCalendarWidget& calendar)
{
    const QPalette system = QGuiApplication::palette();
    QPalette palette = calendar.palette();
    palette.setColor(QPalette::Window, system.color(QPalette::Base));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Qt::white);
    palette.setColor(QPalette::Text, system.color(QPalette::Text));
    palette.setColor(QPalette::Highlight, titleColour);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The days of the neighbouring months.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(192, 192, 192));
    calendar.setPalette(palette);

    // Every day in the day-text colour, the weekend too; the day names in the title colour.
    QTextCharFormat day;
    // Without these formats, QCalendarWidget paints Saturday and Sunday in red.
    day.setForeground(system.color(QPalette::Text));
    calendar.setWeekdayTextFormat(Qt::Saturday, day);
    calendar.setWeekdayTextFormat(Qt::Sunday, day);
    QTextCharFormat dayNames;
    dayNames.setForeground(titleColour);
    dayNames.setBackground(Qt::white);
    calendar.setHeaderTextFormat(dayNames);
}

} // namespace

TVarselDate::TVarselDate(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("VarselDate"));
    setWindowTitle(QStringLiteral("Varsel Calendario"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The size is fixed before the children are made, because the background picture takes its
    // geometry and scale from it.
    setFixedSize(220, 228);

    // Created first, so that the widgets made after it are stacked above the picture.
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(rect());
    Image2->setScaledContents(true);
    Image2->setPixmap(resources::suitePicture(QStringLiteral("FondoCalendario"), size()));

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(194, 4, 17, 17);
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
    SpeedButton1->setAutoRaise(true);
    // A speed button never takes the focus; Escape is the keyboard's way out.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::reject);

    MnthClndrVarsel = new QCalendarWidget(this);
    MnthClndrVarsel->setObjectName(QStringLiteral("MnthClndrVarsel"));
    MnthClndrVarsel->setGeometry(8, 31, 204, 158);
    MnthClndrVarsel->setLocale(QLocale(QLocale::Spanish));
    // Set explicitly, so that the week starts on Monday whatever the locale says.
    MnthClndrVarsel->setFirstDayOfWeek(Qt::Monday);
    MnthClndrVarsel->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MnthClndrVarsel->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    QFont bold = MnthClndrVarsel->font();
    bold.setBold(true);
    MnthClndrVarsel->setFont(bold);
    // A double-click on a day, or Enter, chooses it.
    connect(MnthClndrVarsel, &QCalendarWidget::activated, this, &QDialog::accept);

    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setGeometry(72, 195, 75, 25);
    BtnAceptar->setDefault(true);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);

    // Has to come last, since it colours the calendar created above.
    FormCreate();
}

// Buffer works both ways: it brings the starting date in and takes the chosen date out. Cancelling
// does not keep the starting date, but puts UnknownDate in its place.
void TVarselDate::GetDate(QString& Buffer, int MaxLen)
{
    // FormShow reads this variable when the window is shown, so it must be set before exec. It is
    // shared by all calendar windows, not held by each one.
    gStFechaInicial = Buffer;
    if (platform::Dialogs::exec(*this) != QDialog::Accepted) {
        Buffer = UnknownDate;
        return;
    }
    // The text is cut to MaxLen characters: with 8, a ten-character date would lose its last two.
    Buffer = platform::dateToStr(platform::fromQDate(MnthClndrVarsel->selectedDate())).left(MaxLen);
}

void TVarselDate::FormCreate()
{
    // The window measures 220 by 228, so integer division gives ellipses of 22 by 22. This mask
    // lasts until FormShow sets its own.
    setMask(roundedRegion(size(), width() / 10, height() / 10));
    colourCalendar(*MnthClndrVarsel);
}

void TVarselDate::FormShow()
{
    setMask(roundedRegion(size(), 17, 17));
    // The available area leaves out task bars and docks. If it is 1920 by 1040 from the origin,
    // its centre is (959, 519) and the window's is (109, 113), so the window goes to (850, 406).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    double date = 0;
    // A starting text that cannot be read as a date makes the calendar open on today.
    if (!platform::tryStrToDate(gStFechaInicial, date))
        date = platform::today();
    MnthClndrVarsel->setSelectedDate(platform::toQDate(date));
    // With the focus here, the arrow keys move between days at once and Enter accepts the selected
    // one.
    MnthClndrVarsel->setFocus();
}

void TVarselDate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at every show and not just the first, so a window used again takes the starting date of
    // the latest GetDate.
    FormShow();
}
