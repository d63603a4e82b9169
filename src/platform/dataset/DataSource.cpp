/*
 * Passes a dataset's events to the attached links and then to optional callbacks, while each link
 * derives its own active and editing flags from the source's state. Sources and links hold raw
 * pointers to each other, so attaching, detaching and both destructors keep the two sides in step.
 * State changes reach a link through refreshState(), which calls a hook only when a flag really
 * changes; data events arrive through dataEvent(). The link for a single field adds a modified
 * flag, which decides whether its control is asked to write its value before a post.
 */
#include "platform/dataset/DataSource.h"

#include <algorithm>

namespace platform {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource()
{
    // The dataset goes first, so links hear of the closing while still attached. They are then
    // released from a copy of the list, since each setDataSource(nullptr) erases its entry from
    // links_.
    setDataSet(nullptr);
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links)
        link->setDataSource(nullptr);
}

void DataSource::setDataSet(ClientDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->detachDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->attachDataSource(this);
    // Flags are refreshed before dataSetChanged(), so the handlers already see whether the new
    // dataset is active.
    refreshLinks();
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links)
        link->dataSetChanged();
    if (onStateChange)
        onStateChange(*this);
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    refreshLinks();
    // The source's state is now inactive, or the dataset's again.
    if (onStateChange)
        onStateChange(*this);
}

DataSetState DataSource::state() const
{
    // A disabled source reports Inactive even over an open dataset, so to its links disabling
    // looks the same as closing.
    return dataSet_ && enabled_ ? dataSet_->state() : DataSetState::Inactive;
}

void DataSource::refreshLinks()
{
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links)
        link->refreshState();
}

void DataSource::attach(DataLink* link)
{
    links_.push_back(link);
}

void DataSource::detach(DataLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void DataSource::dataEvent(DataEvent event, Field* field)
{
    // Events are dropped while disabled; setEnabled() refreshes the links' flags when the source
    // is enabled again.
    if (!enabled_)
        return;
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links) {
        // The loop runs over a copy because a handler may attach or detach links. The lookup skips
        // a link that an earlier handler detached during this same event.
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->dataEvent(event, field);
    }
    // The callbacks run after the links, so on UpdateRecord the links have written their values
    // before onUpdateData is called.
    switch (event) {
    case DataEvent::UpdateState:
        if (onStateChange)
            onStateChange(*this);
        break;
    case DataEvent::UpdateRecord:
        if (onUpdateData)
            onUpdateData(*this);
        break;
    default:
        if (onDataChange)
            onDataChange(*this, event == DataEvent::FieldChange ? field : nullptr);
        break;
    }
}

// ---------------------------------------------------------------------------------

DataLink::DataLink() = default;

DataLink::~DataLink()
{
    // Only detaches and calls no hook: the derived part is already destroyed, so a virtual call
    // would reach the base version.
    if (source_)
        source_->detach(this);
}

void DataLink::setDataSource(DataSource* source)
{
    if (source == source_)
        return;
    if (source_)
        source_->detach(this);
    source_ = source;
    if (source_)
        source_->attach(this);
    refreshState();
    // Called even if no flag changed: moving between two open datasets keeps active_ true, yet the
    // content is different.
    dataSetChanged();
}

ClientDataSet* DataLink::dataSet() const
{
    return source_ ? source_->dataSet() : nullptr;
}

void DataLink::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    refreshState();
}

bool DataLink::edit()
{
    // active_ is tested before source_ and dataSet() are used, because a state other than Inactive
    // requires both. The result is editing_, which only refreshState() sets, so it reflects the
    // state the link was told of and not merely the request.
    if (!readOnly_ && active_ && !editing_ && source_->autoEdit() && dataSet()->canModify())
        dataSet()->edit();
    return editing_;
}

void DataLink::refreshState()
{
    const DataSetState state = source_ ? source_->state() : DataSetState::Inactive;
    const bool active = state != DataSetState::Inactive;
    // A read-only link never counts as editing, whatever the dataset's state.
    const bool editing = !readOnly_ && (state == DataSetState::Edit || state == DataSetState::Insert);
    if (active != active_) {
        // Each flag is stored before its hook runs, so the hook reads the new value. When a
        // dataset closes during an edit, activeChanged() runs first, while editing() is still
        // true.
        active_ = active;
        activeChanged();
    }
    if (editing != editing_) {
        editing_ = editing;
        editingChanged();
    }
}

void DataLink::dataEvent(DataEvent event, Field* field)
{
    switch (event) {
    case DataEvent::UpdateState: {
        const bool wasActive = active_;
        refreshState();
        // Opening or closing is a change of every row the link shows; a change between
        // browsing and editing is not: the dataset reports changed rows on its own.
        if (wasActive != active_)
            dataSetChanged();
        break;
    }
    case DataEvent::FieldChange:
    case DataEvent::RecordChange:
        // While the link writes its control's value into the record, the resulting change events
        // are not sent back to that control.
        if (!updating_)
            recordChanged(event == DataEvent::FieldChange ? field : nullptr);
        break;
    case DataEvent::DataSetChange:
        dataSetChanged();
        break;
    case DataEvent::DataSetScroll:
        dataSetScrolled();
        break;
    case DataEvent::LayoutChange:
        layoutChanged();
        break;
    case DataEvent::UpdateRecord:
        updating_ = true;
        try {
            updateData();
        } catch (...) {
            // Without this reset, a failed write would leave the link deaf to later field and
            // record changes.
            updating_ = false;
            throw;
        }
        updating_ = false;
        break;
    }
}

// ---------------------------------------------------------------------------------

void FieldDataLink::setFieldName(const QString& name)
{
    fieldName_ = name;
    // Null stands for the whole record, so it passes the field filter and the control reloads for
    // the new name.
    recordChanged(nullptr);
}

Field* FieldDataLink::field() const
{
    ClientDataSet* data = dataSet();
    // Looked up by name on each call, so no Field pointer is kept here when the dataset closes or
    // its fields change.
    return data && active() ? data->findField(fieldName_) : nullptr;
}

bool FieldDataLink::canModify() const
{
    Field* bound = field();
    return !readOnly() && bound && !bound->readOnly() && !bound->isCalculated() && dataSet()->canModify();
}

void FieldDataLink::reset()
{
    modified_ = false;
    if (onDataChange)
        onDataChange();
}

void FieldDataLink::updateRecord()
{
    if (modified_) {
        // Cleared before the callback, so a nested call does not write the same change twice. A
        // control that wrote its value on leaving is likewise not asked again at the post.
        modified_ = false;
        if (onUpdateData)
            onUpdateData();
    }
}

void FieldDataLink::activeChanged()
{
    modified_ = false;
    // The field comes or goes with the link's activity: the control shows it, or nothing.
    if (onDataChange)
        onDataChange();
    if (onActiveChange)
        onActiveChange();
}

void FieldDataLink::editingChanged()
{
    if (onEditingChange)
        onEditingChange();
}

void FieldDataLink::recordChanged(Field* changed)
{
    // A change to another field leaves the control's pending edit alone; a change to this field or
    // to the whole record discards it and shows the stored value.
    if (changed && changed != field())
        return;
    modified_ = false;
    if (onDataChange)
        onDataChange();
}

void FieldDataLink::updateData()
{
    updateRecord();
}

} // namespace platform
