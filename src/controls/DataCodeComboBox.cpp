// The suite's unit Kdbcmcod (TDBCmbCodigoBox): the data-aware code combo box.
#include "controls/DataCodeComboBox.h"

#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"
#include "platform/format/FormatSettings.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// The keys that start an edit of the field: Backspace and every key the toolkit numbers
// 32 to 255, which leaves out Tab, Enter, Escape and the modifier and lock keys.
bool startsEditing(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Pause:
    case Qt::Key_Clear:
        return false;
    // Arrow and function keys land here as well, which lets handleKey() hold back Up and Down on a
    // record that cannot be edited.
    default:
        return true;
    }
}

// The characters a field takes from the keyboard: numbers take digits and signs, and
// the fractional ones a decimal separator and an exponent too; other fields take any.
bool fieldAcceptsCharacter(const platform::Field& field, QChar character)
{
    // One character is judged on its own, without regard to where it goes in the text: a sign
    // passes at the end of a number as well as at its start.
    const bool numberPart = character.isDigit() || character == u'+' || character == u'-';
    switch (field.dataType()) {
    case platform::FieldType::SmallInt:
    case platform::FieldType::Integer:
    case platform::FieldType::LargeInt:
        return numberPart;
    case platform::FieldType::Float:
    case platform::FieldType::Currency:
        // The separator is read from the settings at each key, so a changed setting counts from
        // the next key on.
        return numberPart || character == platform::formatSettings().decimalSeparator || character == u'e'
            || character == u'E';
    default:
        return true;
    }
}

// The position of a code found without regard to case; -1 for the empty code or an
// unknown one.
int positionOfCode(const QStringList& codes, const QString& code)
{
    // The empty code means "nothing selected", so it is not looked up even if the list holds an
    // empty entry.
    if (code.isEmpty())
        return -1;
    for (int index = 0; index < codes.size(); ++index) {
        // With duplicates the first one wins: in the codes A, b, B, the code "B" gives 1.
        if (codes.at(index).compare(code, Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

bool isTypedCharacter(QChar character)
{
    // Enter arrives with a text of one character too, but one below 32, so handleKey() passes it
    // on without asking the field.
    return character.unicode() >= 32 && character.unicode() <= 255;
}

} // namespace

// Draws the list's entries through OnDrawItem while the box is owner-drawn.
class TDBCmbCodigoBox::OwnerDrawDelegate : public QStyledItemDelegate {
public:
    // The box is the Qt parent and deletes the delegate with itself, so the reference does not
    // need an owner of its own.
    explicit OwnerDrawDelegate(TDBCmbCodigoBox& box) : QStyledItemDelegate(&box), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // SetStyle() leaves the delegate in place when the box goes back to a plain style, so the
        // style is asked at each paint and plain rows are drawn the usual way.
        if (!box_.ownerDrawn() || !box_.OnDrawItem) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;
        // The handler may change font, brush and pen as it likes; save() and restore() keep that
        // from spilling into the next row.
        painter->save();
        painter->setFont(option.font);
        painter->setBrush(palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        platform::Application::instance().guarded(
            [&] { box_.OnDrawItem(box_, index.row(), *painter, option.rect, option.state); });
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!box_.ownerDrawn())
            return QStyledItemDelegate::sizeHint(option, index);
        // ItemHeight is the starting value, and OnMeasureItem may overwrite it through the
        // reference. With an ItemHeight of 16, a handler that sets 24 gives a row of 24 and one
        // that leaves it alone gives 16; the fixed style does not ask.
        int height = box_.ItemHeight();
        if (box_.FStyle == csOwnerDrawVariable && box_.OnMeasureItem)
            platform::Application::instance().guarded([&] { box_.OnMeasureItem(box_, index.row(), height); });
        return {option.rect.width(), height};
    }

private:
    TDBCmbCodigoBox& box_;
};

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget* AOwner)
    : QComboBox(AOwner), FDataLink(std::make_unique<platform::FieldDataLink>())
{
    FDataLink->onDataChange = [this] { DataChange(); };
    FDataLink->onUpdateData = [this] { UpdateData(); };
    FDataLink->onEditingChange = [this] { EditingChange(); };
    setMaxVisibleItems(8);
    // Qt emits activated for the user's picks and not for setCurrentIndex(), so showing the
    // field's value in DataChange() does not come back as a user change.
    platform::connectGuarded(this, &QComboBox::activated, this,
            [this](int index) { userSelected(index); });
    // FStyle starts as a list-only style, like a fresh QComboBox. Going through SetStyle() creates
    // the line edit and connects it.
    SetStyle(csDropDown);
}

TDBCmbCodigoBox::~TDBCmbCodigoBox()
{
    // The link must not call back into a box that is half gone.
    FDataLink->onDataChange = nullptr;
    FDataLink->onUpdateData = nullptr;
    FDataLink->onEditingChange = nullptr;
}

void TDBCmbCodigoBox::SetStyle(TComboBoxStyle value)
{
    FStyle = value;
    const bool editable = value == csDropDown;
    // Qt makes a new line edit each time the box becomes editable and deletes it when it stops
    // being so. Connecting only on that change gives each line edit one connection; setting
    // csDropDown twice would otherwise raise OnChange twice per key.
    if (editable != isEditable()) {
        setEditable(editable);
        if (editable)
            platform::connectGuarded(lineEdit(), &QLineEdit::textEdited, this,
                    [this] { Change(); });
    }
    if (ownerDrawn() && !dynamic_cast<OwnerDrawDelegate*>(itemDelegate()))
        setItemDelegate(new OwnerDrawDelegate(*this));
    // A new line edit starts out writable, so it has to be matched to the link's state here.
    applyEditPartReadOnly();
    DataChange();
    update();
}

QString TDBCmbCodigoBox::DataField() const { return FDataLink->fieldName(); }

void TDBCmbCodigoBox::SetDataField(const QString& value) { FDataLink->setFieldName(value); }

platform::DataSource* TDBCmbCodigoBox::DataSource() const { return FDataLink->dataSource(); }

void TDBCmbCodigoBox::SetDataSource(platform::DataSource* value) { FDataLink->setDataSource(value); }

bool TDBCmbCodigoBox::ReadOnly() const { return FDataLink->readOnly(); }

void TDBCmbCodigoBox::SetReadOnly(bool value) { FDataLink->setReadOnly(value); }

platform::Field* TDBCmbCodigoBox::Field() const { return FDataLink->field(); }

QStringList TDBCmbCodigoBox::Items() const
{
    // Built from the rows at each call: changing the returned list leaves the box as it is.
    QStringList items;
    for (int index = 0; index < count(); ++index)
        items << itemText(index);
    return items;
}

void TDBCmbCodigoBox::SetItems(const QStringList& value)
{
    clear();
    // Qt selects the first row added to an empty combo box. If Codigos is still empty, that row
    // has the empty code; with an empty field DataChange() would see no difference and leave the
    // row showing, so the selection is cleared first.
    addItems(value);
    // New items select nothing until the field's code selects one.
    setCurrentIndex(-1);
    DataChange();
}

void TDBCmbCodigoBox::SetCodigos(const QStringList& value)
{
    FCodigos = value;
    // The same position may now stand for another code. With the field at "B" and row 1 selected,
    // going from A, B to B, C makes currentCode() "C", and DataChange() moves to row 0. This call
    // also lets Items and Codigos be assigned in either order.
    DataChange();
}

void TDBCmbCodigoBox::SetItemHeight(int value)
{
    FItemHeight = value;
    update();
}

QString TDBCmbCodigoBox::currentCode() const
{
    const int index = currentIndex();
    // The code follows the selected position, not the text in the edit part. An item beyond the
    // end of Codigos, such as the third item with two codes, counts as the empty code.
    return index >= 0 && index < FCodigos.size() ? FCodigos.at(index) : QString();
}

void TDBCmbCodigoBox::DataChange()
{
    const platform::Field* field = Field();
    const QString code = field ? field->text() : QString();
    // This comparison minds case although the lookup below does not: a stored "b" against a listed
    // "B" goes on and finds the same row again.
    if (code == currentCode())
        return;
    // One repaint for the new selection, not one per step of it.
    setUpdatesEnabled(false);
    setCurrentIndex(positionOfCode(FCodigos, code));
    setUpdatesEnabled(true);
    update();
}

// The way back from DataChange(). The field gets the code as Codigos spells it, or the empty code
// when no item is selected.
void TDBCmbCodigoBox::UpdateData()
{
    if (platform::Field* field = Field())
        field->setText(currentCode());
}

void TDBCmbCodigoBox::EditingChange() { applyEditPartReadOnly(); }

void TDBCmbCodigoBox::applyEditPartReadOnly()
{
    // The edit part takes text only while the link is editing, so handleKey() has to start the
    // edit before it hands the key on. The list-only styles have no line edit.
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(!FDataLink->editing());
}

void TDBCmbCodigoBox::Change()
{
    // The edit starts before the handler runs, and the link is marked as modified after it. The
    // field is not written here; that is left to UpdateData().
    FDataLink->edit();
    if (OnChange)
        OnChange(*this);
    FDataLink->setModified();
}

void TDBCmbCodigoBox::Click()
{
    FDataLink->edit();
    if (OnClick)
        OnClick(*this);
    FDataLink->setModified();
}

void TDBCmbCodigoBox::userSelected(int index)
{
    if (!FDataLink->edit()) {
        // A record that cannot be edited keeps its code: the choice is undone and the
        // list offered again.
        DataChange();
        showPopup();
        return;
    }
    // Entering edit state may have shown the stored code again (an empty dataset gets a
    // new record); the user's choice stands.
    if (currentIndex() != index)
        setCurrentIndex(index);
    // A pick raises OnClick and then OnChange, even if the same row is picked again; typing in the
    // edit part raises OnChange alone.
    Click();
    Change();
}

void TDBCmbCodigoBox::showPopup()
{
    // The result of edit() is not looked at: the list opens on a record that cannot be edited too,
    // and userSelected() undoes the pick. OnDropDown runs before the list is shown, so a handler
    // can still fill it; when guardedCall() returns false the list stays shut.
    const bool shown = platform::Application::instance().guardedCall([this] {
        FDataLink->edit();
        if (OnDropDown)
            OnDropDown(*this);
    });
    if (shown)
        QComboBox::showPopup();
}

void TDBCmbCodigoBox::hidePopup()
{
    QComboBox::hidePopup();
    // Without an edit under way the box must show the field's code, whatever row was current while
    // the list was open.
    if (!FDataLink->editing())
        DataChange();
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent* event)
{
    // Exceptions must not pass through Qt's event delivery, so the work runs inside guarded().
    platform::Application::instance().guarded([&] { handleKey(*event); });
}

void TDBCmbCodigoBox::handleKey(QKeyEvent& event)
{
    const int key = event.key();
    // The order of the tests matters: edit() is called for every key that starts an edit, and its
    // failure stops just Up and Down, which would otherwise move the selection away from the
    // field's code.
    if (startsEditing(key) && !FDataLink->edit() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        event.accept();
        return;
    }
    const bool control = event.modifiers().testFlag(Qt::ControlModifier);
    if (key == Qt::Key_Escape) {
        FDataLink->reset();
        if (QLineEdit* edit = lineEdit())
            edit->selectAll();
        // Accepting the key keeps it from the parent widgets, where a dialog would close on
        // Escape.
        event.accept();
        return;
    }
    if (control && (key == Qt::Key_V || key == Qt::Key_X)) {
        FDataLink->edit();
    } else if (key == Qt::Key_Backspace) {
        FDataLink->edit();
    } else if (!control && event.text().size() == 1 && isTypedCharacter(event.text().front())) {
        // In an Integer field "x" beeps and goes no further, while "5" reaches the combo box.
        // Without a field there is nothing to check against.
        if (const platform::Field* field = Field(); field && !fieldAcceptsCharacter(*field, event.text().front())) {
            QApplication::beep();
            event.accept();
            return;
        }
        FDataLink->edit();
    }
    QComboBox::keyPressEvent(&event);
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Opening the list takes the focus to it without leaving the box.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    platform::Application::instance().guarded([this] {
        // On failure the user is brought back to the box with the text selected, and the error is
        // thrown on so that guarded() receives it; swallowed here, it would go unnoticed.
        try {
            FDataLink->updateRecord();
        } catch (...) {
            if (QLineEdit* edit = lineEdit())
                edit->selectAll();
            setFocus();
            throw;
        }
    });
}

void TDBCmbCodigoBox::paintEvent(QPaintEvent* event)
{
    if (!ownerDrawn() || !OnDrawItem) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the frame and the arrow; the text and icon are emptied because the content
    // of the edit part is OnDrawItem's work.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect editPart = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QStyle::State state = option.state;
    const bool focused = hasFocus();
    // Focus is passed on as the selected state, so one handler can treat the edit part and a
    // highlighted row of the list alike.
    if (focused)
        state |= QStyle::State_Selected;
    painter.setBrush(palette().brush(focused ? QPalette::Highlight : QPalette::Base));
    painter.setPen(palette().color(focused ? QPalette::HighlightedText : QPalette::Text));
    // The clip keeps the handler from painting over the arrow and the frame.
    painter.setClipRect(editPart);
    platform::Application::instance().guarded([&] { OnDrawItem(*this, currentIndex(), painter, editPart, state); });
}
