// The suite's unit UKNavegador (TKNavegador): the record navigator.
#include "controls/Navigator.h"

#include "controls/Glyphs.h"
#include "controls/RecordDeletion.h"
#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>

#include <algorithm>

namespace {

// One button's fixed texts. They are views of string literals, which last as long as the program,
// so nothing is copied until the constructor needs a QString.
struct ButtonDress {
    const char* objectName;
    QStringView picture;
    QStringView hint;
};

// In button order. The module's resources hold no picture for the two change-log buttons.
constexpr std::array<ButtonDress, TKNavegador::ButtonCount> buttonDresses = {{
    {"nbFirst", u"PRIMERO", u"Primer Registro"},
    {"nbPrior", u"ANTERIOR", u"Anterior"},
    {"nbNext", u"PROXIMO", u"Siguiente"},
    {"nbLast", u"ULTIMO", u"Último Registro"},
    {"nbInsert", u"INSERTAR", u"Insertar"},
    {"nbDelete", u"BORRAR", u"Borrar"},
    {"nbEdit", u"EDITAR", u"Editar"},
    {"nbPost", u"APLICAR", u"Aplicar"},
    {"nbCancel", u"CANCELAR", u"Cancelar"},
    {"nbRefresh", u"REFRESCAR", u"Refrescar"},
    {"nbApplyUpdates", u"APLICAR CAMBIOS", u"Aplicar Cambios"},
    {"nbCancelUpdates", u"CANCELAR CAMBIOS", u"Cancelar Cambios"},
}};

// Each picture holds an enabled and a disabled image of this size.
constexpr QSize pictureImageSize(25, 25);
// The toolkit's smallest navigator button.
constexpr QSize minimumButtonSize(20, 18);

} // namespace

// Passes the link's events to the navigator: a change of the active state refreshes all buttons,
// the other two events refresh the group of buttons that depends on them.
class TKNavegador::Link : public platform::DataLink {
public:
    explicit Link(TKNavegador& navigator) : navigator_(navigator) {}

protected:
    void activeChanged() override { navigator_.ActiveChanged(); }
    void editingChanged() override { navigator_.EditingChanged(); }
    void dataSetChanged() override { navigator_.DataChanged(); }

private:
    TKNavegador& navigator_;
};

// A navigator button; the navigator takes the focus for all of them and marks the one
// the keyboard works on.
class TKNavegador::NavButton : public QToolButton {
public:
    NavButton(TKNavegador& navigator, TNavigateBtn index) : QToolButton(&navigator), navigator_(navigator), index_(index)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The mark is moved before the focus is taken, because focusInEvent() repaints whichever
        // button FocusedButton names.
        navigator_.FocusedButton = index_;
        // A form can set the navigator to take no focus; a press then works without drawing the
        // focus away from the control being edited.
        if (navigator_.focusPolicy() != Qt::NoFocus)
            navigator_.setFocus(Qt::MouseFocusReason);
        navigator_.update();
        QToolButton::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        // The button itself is never focused, so it asks the navigator whether to draw the focus
        // frame.
        if (!navigator_.hasFocus() || navigator_.FocusedButton != index_)
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

private:
    TKNavegador& navigator_;
    TNavigateBtn index_;
};

TKNavegador::TKNavegador(QWidget* AOwner)
    : QWidget(AOwner), FDataLink(std::make_unique<Link>(*this))
{
    setFocusPolicy(Qt::StrongFocus);
    for (int index = nbFirst; index < ButtonCount; ++index) {
        const auto button = static_cast<TNavigateBtn>(index);
        const ButtonDress& dress = buttonDresses[static_cast<std::size_t>(index)];
        auto* navButton = new NavButton(*this, button);
        navButton->setObjectName(QLatin1String(dress.objectName));
        // The name is put together from the prefix and the table, as in "dbn_PRIMERO". Where there
        // is no such picture the icon is null and the button stays blank.
        navButton->setIcon(controls::twoImageGlyph(QStringLiteral("dbn_%1").arg(dress.picture), pictureImageSize));
        FButtons[static_cast<std::size_t>(index)] = navButton;
        FHints << dress.hint.toString();
        // The button's index is captured by value, since the loop's variable is gone by the time
        // of a click.
        platform::connectGuarded(navButton, &QToolButton::clicked, this,
                [this, button] { BtnClick(button); });
    }
    SetHints(FHints);
    // The two change-log buttons start hidden; a form that wants them names them in
    // SetVisibleButtons().
    FVisibleButtons = {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};
    resize(240, 25);
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // done by hand. Ten buttons in 240 pixels get 24 each.
    layOutButtons();
    ActiveChanged();
}

TKNavegador::~TKNavegador() = default;

platform::DataSource* TKNavegador::DataSource() const { return FDataLink->dataSource(); }

void TKNavegador::SetDataSource(platform::DataSource* value)
{
    FDataLink->setDataSource(value);
    // Called directly so that the buttons match the new source at once, null included, whatever
    // events the link raises.
    ActiveChanged();
}

void TKNavegador::SetVisibleButtons(const TButtonSet& value)
{
    FVisibleButtons = value;
    layOutButtons();
}

void TKNavegador::SetFlat(bool value)
{
    FFlat = value;
    for (NavButton* button : FButtons)
        button->setAutoRaise(value);
}

void TKNavegador::SetHints(const QStringList& value)
{
    FHints = value;
    // A list that is too short changes the first buttons and leaves the other tooltips as they
    // were; surplus lines are ignored.
    for (int index = 0; index < ButtonCount && index < FHints.size(); ++index)
        FButtons[static_cast<std::size_t>(index)]->setToolTip(FHints.at(index));
}

QToolButton* TKNavegador::Buttons(TNavigateBtn Index) const
{
    // The index is not checked, so it must be that of a real button, from nbFirst up to but not
    // including ButtonCount.
    return FButtons[static_cast<std::size_t>(Index)];
}

void TKNavegador::ActiveChanged()
{
    if (!FDataLink->active()) {
        // The buttons are switched off here because DataChanged() and EditingChanged() return
        // without touching them when there is no active dataset.
        for (NavButton* button : FButtons)
            button->setEnabled(false);
        return;
    }
    // Each of the two calls sets its own group of buttons, and together they cover the whole row;
    // a new button needs a line in one of them.
    DataChanged();
    EditingChanged();
}

void TKNavegador::DataChanged()
{
    const platform::ClientDataSet* dataSet = FDataLink->active() ? FDataLink->dataSet() : nullptr;
    if (!dataSet)
        return;
    const bool upEnable = !dataSet->bof();
    const bool downEnable = !dataSet->eof();
    Buttons(nbFirst)->setEnabled(upEnable);
    Buttons(nbPrior)->setEnabled(upEnable);
    Buttons(nbNext)->setEnabled(downEnable);
    Buttons(nbLast)->setEnabled(downEnable);
    // Both flags at once mean that there is no record to delete; one alone just means that the
    // cursor is at an end.
    Buttons(nbDelete)->setEnabled(dataSet->canModify() && !(dataSet->bof() && dataSet->eof()));
    const bool pendingChanges = dataSet->changeCount() > 0;
    Buttons(nbApplyUpdates)->setEnabled(pendingChanges);
    Buttons(nbCancelUpdates)->setEnabled(pendingChanges);
}

void TKNavegador::EditingChanged()
{
    const platform::ClientDataSet* dataSet = FDataLink->active() ? FDataLink->dataSet() : nullptr;
    if (!dataSet)
        return;
    const bool canModify = dataSet->canModify();
    // While browsing a dataset that can be modified, Edit is on and Post and Cancel are off;
    // during an edit it is the other way round. Insert and Refresh do not depend on it.
    const bool editing = FDataLink->editing();
    Buttons(nbInsert)->setEnabled(canModify);
    Buttons(nbEdit)->setEnabled(canModify && !editing);
    Buttons(nbPost)->setEnabled(canModify && editing);
    Buttons(nbCancel)->setEnabled(canModify && editing);
    Buttons(nbRefresh)->setEnabled(canModify);
}

void TKNavegador::BtnClick(TNavigateBtn Index)
{
    platform::DataSource* source = DataSource();
    // BeforeAction and the action need an open dataset, and this test comes before dataSet() is
    // dereferenced. OnClick at the end runs either way.
    if (source && source->state() != platform::DataSetState::Inactive) {
        // A handler can stop the action by throwing: the exception leaves before the switch, and
        // OnClick is skipped too.
        if (BeforeAction)
            BeforeAction(*this, Index);
        platform::ClientDataSet& dataSet = *source->dataSet();
        switch (Index) {
        case nbFirst: dataSet.first(); break;
        case nbPrior: dataSet.prior(); break;
        case nbNext: dataSet.next(); break;
        case nbLast: dataSet.last(); break;
        case nbInsert: dataSet.insert(); break;
        case nbDelete:
            // The question is asked only when FConfirmDelete is set. A refusal skips the deletion,
            // but OnClick still follows.
            if (!FConfirmDelete || controls::confirmRecordDeletion())
                dataSet.deleteRecord();
            break;
        case nbEdit: dataSet.edit(); break;
        case nbPost: dataSet.post(); break;
        case nbCancel: dataSet.cancel(); break;
        case nbRefresh: dataSet.refresh(); break;
        case nbApplyUpdates: dataSet.applyUpdates(-1); break;
        case nbCancelUpdates: dataSet.cancelUpdates(); break;
        }
    }
    if (OnClick)
        OnClick(*this, Index);
}

// The visible buttons share the width; the pixels that do not divide evenly go one each
// to buttons spread along the row.
void TKNavegador::layOutButtons()
{
    // With no visible buttons the count is still taken as 1, which avoids a division by zero
    // below.
    const int count = std::max(1, static_cast<int>(FVisibleButtons.size()));
    // Buttons do not shrink below the minimum: ten of them in 150 pixels are laid out over 200,
    // and the last ones run past the edge.
    const int rowWidth = std::max(width(), count * minimumButtonSize.width());
    const int rowHeight = std::max(height(), minimumButtonSize.height());
    const int buttonWidth = rowWidth / count;
    const int remainder = rowWidth - count * buttonWidth;
    // The icon is square and leaves a pixel on each side: a button of 24 by 25 gets an icon of 22.
    const int iconSide = std::min({pictureImageSize.width(), buttonWidth - 2, rowHeight - 2});
    int spread = count / 2;
    int left = 0;
    for (int index = 0; index < ButtonCount; ++index) {
        NavButton* button = FButtons[static_cast<std::size_t>(index)];
        const bool visible = FVisibleButtons.count(static_cast<TNavigateBtn>(index)) > 0;
        button->setVisible(visible);
        // Hidden buttons use up neither width nor a step of the counter, so the visible ones close
        // up without gaps.
        if (!visible)
            continue;
        int extra = 0;
        if (remainder != 0) {
            // For 245 pixels and ten buttons the width is 24 and the remainder 5. The counter
            // starts at 5, falls to 0 at the first button and to -5 at the second, which gets the
            // extra pixel and lifts it back to 5. So every second button is 25 wide, and 5 * 25 +
            // 5 * 24 fills the 245.
            spread -= remainder;
            if (spread < 0) {
                spread += count;
                extra = 1;
            }
        }
        button->setGeometry(left, 0, buttonWidth + extra, rowHeight);
        button->setIconSize(QSize(iconSide, iconSide));
        left += buttonWidth + extra;
    }
    // The keyboard's button must be one the user sees.
    if (FVisibleButtons.count(static_cast<TNavigateBtn>(FocusedButton)) == 0)
        moveFocus(1);
    // Nothing was visible to the right, so the search goes left. If no button is visible at all,
    // FocusedButton keeps its value.
    if (FVisibleButtons.count(static_cast<TNavigateBtn>(FocusedButton)) == 0)
        moveFocus(-1);
}

void TKNavegador::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutButtons();
}

// The next visible button in the step's direction; it stays put at either end.
void TKNavegador::moveFocus(int step)
{
    // Hidden buttons are stepped over. If the loop runs off the row without finding a visible one,
    // FocusedButton is unchanged.
    for (int index = FocusedButton + step; index >= 0 && index < ButtonCount; index += step) {
        if (FVisibleButtons.count(static_cast<TNavigateBtn>(index)) > 0) {
            FocusedButton = index;
            break;
        }
    }
    update();
    // The old button has to lose its frame and the new one has to gain it, so all are repainted.
    for (NavButton* button : FButtons)
        button->update();
}

void TKNavegador::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        moveFocus(1);
        break;
    case Qt::Key_Left:
        moveFocus(-1);
        break;
    case Qt::Key_Space:
        // Space on a disabled button does nothing but is still accepted below. An enabled one is
        // clicked like with the mouse and so reaches BtnClick().
        if (Buttons(static_cast<TNavigateBtn>(FocusedButton))->isEnabled())
            Buttons(static_cast<TNavigateBtn>(FocusedButton))->click();
        break;
    default:
        QWidget::keyPressEvent(event);
        // Leaves without accept(), so that keys the navigator does not use can go on to the parent
        // widget.
        return;
    }
    event->accept();
}

void TKNavegador::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The frame depends on the navigator's focus but is drawn by the button, which gets no focus
    // event of its own and must be told to repaint.
    Buttons(static_cast<TNavigateBtn>(FocusedButton))->update();
}

void TKNavegador::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    Buttons(static_cast<TNavigateBtn>(FocusedButton))->update();
}
