/*
 * Ties plain Qt controls to one dataset field each, through a data link owned by a FieldBinding.
 * Each bind function sets the callback that shows the field, connects the control's user signal
 * for the way back, and ends by calling onDataChange once to show the current value. Text controls
 * mark the link modified and hand over their text in onUpdateData, while choices go straight to
 * the field through writeChoice.
 */
#include "notes/NoteControls.h"

#include "platform/app/Application.h"
#include "platform/app/GuardedConnect.h"
#include "platform/dataset/Field.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace notes {

namespace {

QString fieldText(platform::FieldDataLink& link)
{
    // A link without a field reads as empty text, so the display callbacks clear their control
    // instead of failing.
    const platform::Field* field = link.field();
    return field ? field->text() : QString();
}

// A choice of the user: written at once, or undone when the record cannot be edited.
void writeChoice(platform::FieldDataLink& link, const QString& value)
{
    platform::Application::instance().guarded([&] {
        if (!link.edit()) {
            link.reset();
            return;
        }
        if (platform::Field* field = link.field())
            field->setAsString(value);
    });
}

} // namespace

// The control is the parent, so Qt deletes the binding along with it and no caller has to free it.
FieldBinding::FieldBinding(QObject* control, platform::DataSource* source, const QString& fieldName)
    : QObject(control), link_(std::make_unique<platform::FieldDataLink>())
{
    link_->setFieldName(fieldName);
    link_->setDataSource(source);
}

FieldBinding::~FieldBinding()
{
    // The callbacks refer to the control, whose own class part is already destroyed when it
    // deletes its children. They are emptied first so that tearing down the link cannot call into
    // it.
    link_->onDataChange = nullptr;
    link_->onUpdateData = nullptr;
    link_->onEditingChange = nullptr;
    link_->onActiveChange = nullptr;
}

void bindLineEdit(QLineEdit& edit, platform::DataSource* source, const QString& fieldName)
{
    auto* binding = new FieldBinding(&edit, source, fieldName);
    platform::FieldDataLink& link = binding->link();
    // A size of zero or less, or no field at the time of binding, leaves the edit's default length
    // limit.
    if (const platform::Field* field = link.field(); field && field->size() > 0)
        edit.setMaxLength(field->size());
    link.onDataChange = [&edit, &link] {
        const QString text = fieldText(link);
        // setText moves the cursor to the end and drops the undo history, so an unchanged text is
        // not set again.
        if (edit.text() != text)
            edit.setText(text);
    };
    link.onUpdateData = [&edit, &link] {
        if (platform::Field* field = link.field())
            field->setText(edit.text());
    };
    // textEdited is emitted for the user's typing but not for setText, so showing a record does
    // not put it into edit mode.
    platform::connectGuarded(&edit, &QLineEdit::textEdited, binding, [&link] {
            if (link.edit())
                link.setModified();
        });
    platform::connectGuarded(&edit, &QLineEdit::editingFinished, binding, [&link] {
            // Leaving the edit without having typed writes nothing.
            if (link.modified())
                link.updateRecord();
        });
    link.onDataChange();
}

void bindMemo(QPlainTextEdit& memo, platform::DataSource* source, const QString& fieldName)
{
    auto* binding = new FieldBinding(&memo, source, fieldName);
    platform::FieldDataLink& link = binding->link();
    link.onDataChange = [&memo, &link] {
        const QString text = fieldText(link);
        if (memo.toPlainText() != text)
            memo.setPlainText(text);
    };
    link.onUpdateData = [&memo, &link] {
        if (platform::Field* field = link.field())
            field->setAsString(memo.toPlainText());
    };
    platform::connectGuarded(&memo, &QPlainTextEdit::textChanged, binding, [&memo, &link] {
        // Unlike textEdited, textChanged also fires when onDataChange fills the memo. Comparing
        // with the field keeps that from starting an edit.
        if (memo.toPlainText() == fieldText(link))
            return;
        platform::Application::instance().guarded([&link] {
            if (link.edit())
                link.setModified();
        });
    });
    link.onDataChange();
}

void bindCheckBox(QCheckBox& box, platform::DataSource* source, const QString& fieldName)
{
    auto* binding = new FieldBinding(&box, source, fieldName);
    platform::FieldDataLink& link = binding->link();
    // Only the first character counts: "S" and "SI" check the box, while "s", "N" and an empty
    // field clear it.
    link.onDataChange = [&box, &link] { box.setChecked(fieldText(link).startsWith(u'S')); };
    platform::connectGuarded(&box, &QCheckBox::clicked, binding,
                     [&link](bool checked) { writeChoice(link, checked ? QStringLiteral("S") : QStringLiteral("N")); });
    link.onDataChange();
}

void bindRadioGroup(QButtonGroup& group, platform::DataSource* source, const QString& fieldName,
                    const QStringList& values)
{
    auto* binding = new FieldBinding(&group, source, fieldName);
    platform::FieldDataLink& link = binding->link();
    link.onDataChange = [&group, &link, values] {
        const int index = static_cast<int>(values.indexOf(fieldText(link).trimmed()));
        // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
        // when no value matches. With values A and B, "B " selects id 1, while "X" gives -1 and
        // clears all the buttons.
        group.setExclusive(index >= 0);
        for (QAbstractButton* button : group.buttons())
            button->setChecked(group.id(button) == index);
        group.setExclusive(true);
    };
    platform::connectGuarded(&group, &QButtonGroup::idClicked, binding, [&link, values](int id) {
        // A button whose id has no entry in values writes nothing.
        if (id >= 0 && id < values.size())
            writeChoice(link, values[id]);
    });
    link.onDataChange();
}

// The returned binding belongs to the list, so the reference must not be used once the list is
// gone.
FieldBinding& bindCodeList(QComboBox& list, platform::DataSource* source, const QString& fieldName)
{
    auto* binding = new FieldBinding(&list, source, fieldName);
    platform::FieldDataLink& link = binding->link();
    link.onDataChange = [&list, &link] {
        const QString code = fieldText(link).trimmed();
        int index = -1;
        // An empty code skips the search and shows no entry, even if one has empty data. The loop
        // does not stop at a match, so among duplicate codes the last entry is shown.
        for (int item = 0; item < list.count() && !code.isEmpty(); ++item) {
            if (list.itemData(item).toString().trimmed() == code)
                index = item;
        }
        list.setCurrentIndex(index);
    };
    // activated is emitted for the user's choice and not for setCurrentIndex, so showing a record
    // does not write its code back.
    platform::connectGuarded(&list, &QComboBox::activated, binding,
                     [&list, &link](int index) { writeChoice(link, list.itemData(index).toString()); });
    link.onDataChange();
    return *binding;
}

} // namespace notes
