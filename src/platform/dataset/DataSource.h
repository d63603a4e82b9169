#pragma once
// The link between a dataset and the controls that show it. A DataSource passes on what
// its dataset reports to every DataLink attached to it; a control owns a DataLink (or a
// FieldDataLink for one field) and hears activeChanged, dataSetChanged, recordChanged
// and editingChanged through it.

#include "platform/dataset/ClientDataSet.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace platform {

class DataLink;

class DataSource : public QObject {
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    ClientDataSet* dataSet() const { return dataSet_; }
    void setDataSet(ClientDataSet* dataSet);
    // A disabled source shows its links an inactive dataset.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Inactive without a dataset.
    DataSetState state() const;
    // Whether controls may put the dataset into edit state on their own when the user
    // starts changing a value (true by default); without it, only an explicit edit or
    // insert makes the dataset editable.
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }

    // The field is the one that changed for a field change, else null.
    std::function<void(DataSource&, Field*)> onDataChange;
    std::function<void(DataSource&)> onStateChange;
    std::function<void(DataSource&)> onUpdateData;

private:
    friend class ClientDataSet;
    friend class DataLink;
    void dataEvent(DataEvent event, Field* field);
    void attach(DataLink* link);
    void detach(DataLink* link);
    void refreshLinks();

    ClientDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    std::vector<DataLink*> links_;
};

class DataLink {
public:
    DataLink();
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    DataSource* dataSource() const { return source_; }
    void setDataSource(DataSource* source);
    ClientDataSet* dataSet() const;
    // The dataset is open and the source enabled.
    bool active() const { return active_; }
    // The dataset is in edit or insert state.
    bool editing() const { return editing_; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    // Puts the dataset into edit state when it can be modified and its source allows
    // automatic editing; whether it is editing.
    bool edit();

protected:
    virtual void activeChanged() {}
    virtual void editingChanged() {}
    // Rows were added, removed or reloaded, or the dataset was opened.
    virtual void dataSetChanged() { recordChanged(nullptr); }
    virtual void dataSetScrolled() { dataSetChanged(); }
    virtual void layoutChanged() { dataSetChanged(); }
    // field is null when the record changed as a whole.
    virtual void recordChanged(Field* field) { (void)field; }
    // The dataset is about to post: write pending edits into the record.
    virtual void updateData() {}

private:
    friend class DataSource;
    void dataEvent(DataEvent event, Field* field);
    void refreshState();

    DataSource* source_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

// A link to one field, for controls that show and edit a single value.
class FieldDataLink : public DataLink {
public:
    const QString& fieldName() const { return fieldName_; }
    void setFieldName(const QString& name);
    // Null while the dataset is closed or has no such field.
    Field* field() const;
    bool canModify() const;
    bool modified() const { return modified_; }
    // The control changed its value: it will be asked to write it before the post.
    void setModified() { modified_ = true; }
    // Shows the field's value again, dropping the control's change.
    void reset();
    // Writes the control's change now (controls call it on leaving).
    void updateRecord();

    std::function<void()> onDataChange;   // show the field's value
    std::function<void()> onUpdateData;   // write the control's value into the field
    std::function<void()> onEditingChange;
    std::function<void()> onActiveChange;

protected:
    void activeChanged() override;
    void editingChanged() override;
    void recordChanged(Field* field) override;
    void updateData() override;

private:
    QString fieldName_;
    bool modified_ = false;
};

} // namespace platform
