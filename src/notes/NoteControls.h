#pragma once
// Data-aware versions of the plain controls the notes form uses: each control shows one
// field of the current note and writes the user's change back into it. Text controls
// write when the record is posted or the control is left; choices (check boxes, the
// radio group, the list) write at once, so that the field's change rules run while the
// user watches.

#include "platform/dataset/DataSource.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace notes {

class FieldBinding : public QObject {
    Q_OBJECT
public:
    FieldBinding(QObject* control, platform::DataSource* source, const QString& fieldName);
    ~FieldBinding() override;

    platform::FieldDataLink& link() { return *link_; }

private:
    std::unique_ptr<platform::FieldDataLink> link_;
};

// A line edit on a text or date field; read-only while the dataset cannot be edited.
void bindLineEdit(QLineEdit& edit, platform::DataSource* source, const QString& fieldName);
void bindMemo(QPlainTextEdit& memo, platform::DataSource* source, const QString& fieldName);
// "S" when checked, "N" when not.
void bindCheckBox(QCheckBox& box, platform::DataSource* source, const QString& fieldName);
// The button with id i stands for values[i].
void bindRadioGroup(QButtonGroup& group, platform::DataSource* source, const QString& fieldName,
                    const QStringList& values);
// Entries whose item data are the codes written to the field; the binding shows the
// field again after the entries change.
FieldBinding& bindCodeList(QComboBox& list, platform::DataSource* source, const QString& fieldName);

} // namespace notes
