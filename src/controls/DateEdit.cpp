// The suite's unit KsFecha (TKsFecha): the date picker.
#include "controls/DateEdit.h"

#include "controls/Glyphs.h"
#include "controls/CalendarWindow.h"
#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>

namespace {

// The longest date text the calendar is handed or gives back.
constexpr int maxDateLength = 255;

} // namespace

TKsFecha::TKsFecha(QWidget* AOwner)
    : QToolButton(AOwner), FDataLink(std::make_unique<platform::FieldDataLink>())
{
    setIcon(controls::twoImageGlyph(QStringLiteral("Fecha"), QSize(16, 16)));
    setIconSize(QSize(16, 16));
    setAutoRaise(true);
    resize(28, 28);
    // Unlike the toolkit's speed button it takes the focus, so that the keyboard reaches
    // the calendar too.
    setFocusPolicy(Qt::StrongFocus);
    platform::connectGuarded(this, &QToolButton::clicked, this, [this] { Click(); });
}

TKsFecha::~TKsFecha() = default;

QString TKsFecha::DatField() const { return FDataLink->fieldName(); }

void TKsFecha::SetDatField(const QString& value) { FDataLink->setFieldName(value); }

platform::DataSource* TKsFecha::DataSource() const { return FDataLink->dataSource(); }

void TKsFecha::SetDataSource(platform::DataSource* value) { FDataLink->setDataSource(value); }

void TKsFecha::Click()
{
    // This is a reference to the program's settings, so the format put in for a blank one stays in
    // force after the press.
    platform::FormatSettings& settings = platform::formatSettings();
    if (settings.shortDateFormat.trimmed().isEmpty())
        settings.shortDateFormat = QStringLiteral("dd/MM/yyyy");

    QString date = startingDate();
    // A cancelled calendar leaves UnknownDate in Fecha, so the next unbound press starts from
    // today.
    if (date.isEmpty() || date == UnknownDate)
        date = platform::dateToStr(platform::today());
    {
        // The block ends the dialog before the field is written and OnClick runs; its selected
        // date has to be read while it still exists.
        TVarselDate dialog(window());
        dialog.GetDate(date, maxDateLength);
        chosenDate_ = date == UnknownDate ? QDate() : dialog.MnthClndrVarsel->selectedDate();
    }
    // Fecha is set before the field is written, so it keeps the choice even if the write throws.
    // After a cancel the field is left alone but OnClick still runs, so a handler has to check for
    // UnknownDate.
    FFecha = date;
    if (DataSource() && FFecha != UnknownDate)
        writeToField(FFecha);
    if (OnClick)
        OnClick(*this);
}

QString TKsFecha::startingDate() const
{
    if (!DataSource())
        return FFecha.left(maxDateLength);
    const platform::Field* field = FDataLink->field();
    // With a data source set, Fecha is not consulted: a missing field gives an empty text, which
    // Click() turns into today.
    return field ? field->displayText().left(maxDateLength) : QString();
}

void TKsFecha::writeToField(const QString& date)
{
    platform::ClientDataSet* dataSet = DataSource()->dataSet();
    if (!dataSet)
        return;
    // Without autoEdit the date is written only while a record is being inserted.
    if (DataSource()->autoEdit())
        dataSet->edit();
    else if (dataSet->state() != platform::DataSetState::Insert)
        return;
    dataSet->fieldByName(DatField()).setText(date);
}

void TKsFecha::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    // On a button of 28 by 28 the lines run at 1 and 26, which leaves room for the pen's two
    // pixels inside the edge.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TKsFecha::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the calendar like Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Going through click() emits clicked, so the key takes the same guarded path to Click()
        // as the mouse.
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}
