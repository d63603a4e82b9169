/*
 * Opens, closes, refreshes, loads and saves a client dataset and tells its data sources about it.
 * The ways to open it (provider, declared fields, packet, XML) differ in the function they hand to
 * openWith, which binds the fields, loads the rows, builds the view and fires the events. A row's
 * id is its position in the loaded packet; the deleted flags, the order list and the change log
 * all go by that id. Closing throws all of this away, while refresh swaps the rows without leaving
 * the open state. Notifications pass through notify, which holds most of them back while controls
 * are disabled.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ClientDataSetPrivate.h"

#include "platform/app/GuardedConnect.h"

namespace platform {

using namespace dataset_detail;

// Fires even while controls are disabled, unlike fireScroll. An event without a handler is
// skipped, because calling an empty std::function throws.
void ClientDataSet::Private::fire(const Event& event)
{
    if (event)
        event(*q);
}

void ClientDataSet::Private::fireScroll(const Event& event)
{
    if (disableCount == 0 && event)
        event(*q);
}

void ClientDataSet::Private::notify(DataEvent event, Field* field)
{
    // UpdateRecord gets through even now, since edits pending in controls must still reach the
    // record. Anything else shrinks to two flags that enableControls replays; the event's field is
    // not kept.
    if (disableCount > 0 && event != DataEvent::UpdateRecord) {
        notificationPending = true;
        if (event == DataEvent::UpdateState)
            stateChangedWhileDisabled = true;
        return;
    }
    // A listener may attach or detach sources while it is being told, so the loop walks a copy.
    // The search in the live list skips a source that was detached meanwhile; one attached
    // meanwhile misses this event.
    const std::vector<DataSource*> listeners = sources;
    for (DataSource* source : listeners) {
        if (std::find(sources.begin(), sources.end(), source) != sources.end())
            source->dataEvent(event, field);
    }
}

// Leaves the state, the fields and their column bindings alone, so callers deal with those
// themselves. The change log goes too: changes not yet applied are lost here.
void ClientDataSet::Private::resetRows()
{
    store.clear();
    columns.clear();
    deleted.clear();
    order.clear();
    view.clear();
    changes.clear();
    calcCache.clear();
    currentCalc.clear();
    buffer.clear();
    lookupIndexes.clear();
    current = -1;
    bof = eof = true;
    modified = false;
    ++dataVersion;
}

// Needs bindFields to have run for the same packet, because column_ is used as an index into its
// columns.
void ClientDataSet::Private::loadRows(const DataPacket& packet)
{
    columns = packet.fields;
    // A key flag on a declared field is added to its column; a key the packet itself names stays
    // one.
    for (const auto& field : fields) {
        if (field->column_ >= 0 && field->key_)
            columns[static_cast<std::size_t>(field->column_)].key = true;
    }
    std::vector<FieldType> types;
    for (const FieldDescriptor& descriptor : columns)
        types.push_back(descriptor.type);
    store.reset(types);
    const std::size_t rows = packet.rowCount();
    const std::size_t width = columns.size();
    store.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const RowId id = store.appendRow();
        // Cells lie row after row: with 3 columns, row 2, column 1 is cells[2 * 3 + 1], that is
        // cells[7].
        for (std::size_t column = 0; column < width; ++column)
            store.setValue(id, column, packet.cells[row * width + column]);
    }
    store.shrinkToFit();
    deleted.assign(store.rowCount(), 0);
    order.resize(store.rowCount());
    for (std::size_t row = 0; row < order.size(); ++row)
        order[row] = static_cast<RowId>(row);
}

DataPacket ClientDataSet::Private::packetOfVisibleRows(bool allRows) const
{
    DataPacket packet;
    packet.fields = columns;
    for (const RowId row : order) {
        // With allRows, rows the filter hides are included and only deleted ones are left out.
        // Either way the rows come out in the sequence of the order list.
        if (deleted[row] || (!allRows && !std::count(view.begin(), view.end(), row)))
            continue;
        for (std::size_t column = 0; column < columns.size(); ++column)
            packet.cells.push_back(store.value(row, column));
    }
    return packet;
}

void ClientDataSet::Private::checkActive() const
{
    if (!active())
        q->databaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado"));
}

void ClientDataSet::Private::checkInactive() const
{
    if (active())
        q->databaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos abierto"));
}

void ClientDataSet::Private::checkCanModify() const
{
    if (!q->canModify())
        q->databaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"));
}

void ClientDataSet::Private::checkProvider() const
{
    if (!server)
        q->databaseError(QStringLiteral("Falta el servidor remoto"));
    if (providerName.isEmpty())
        q->databaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"));
}

void ClientDataSet::Private::openWith(const std::function<DataPacket()>& packetSource,
                                      const std::vector<XmlRow>* rowStates)
{
    if (active())
        return;
    // Runs outside the try block: a handler that throws stops the opening before anything has
    // changed.
    fire(q->beforeOpen);
    try {
        // The packet is asked for after beforeOpen, so that handler can still prepare what a
        // provider request needs.
        const DataPacket packet = packetSource();
        bindFields(packet.fields);
        resetRows();
        loadRows(packet);
        // Rebuilds the change log of a saved packet. The states must match the packet's rows one
        // for one, since the index serves as the row id.
        if (rowStates) {
            for (std::size_t index = 0; index < rowStates->size(); ++index) {
                const XmlRow& row = (*rowStates)[index];
                const RowId id = static_cast<RowId>(index);
                switch (row.state) {
                case XmlRowState::Unchanged:
                    break;
                case XmlRowState::Inserted:
                    changes[id] = Change{UpdateKind::Insert, {}, row.sequence};
                    break;
                case XmlRowState::Modified:
                    changes[id] = Change{UpdateKind::Modify, row.original, row.sequence};
                    break;
                case XmlRowState::Deleted:
                    // A deleted row was loaded like the others, but is flagged as deleted and
                    // keeps its values in the log as the original, which is where saveToXml reads
                    // them back.
                    changes[id] = Change{UpdateKind::Delete, row.values, row.sequence};
                    deleted[id] = 1;
                    break;
                }
                // Keeps the next number above every one loaded: from 1, rows with sequences 4 and
                // 7 raise it to 5 and then 8.
                nextSequence = std::max(nextSequence, row.sequence + 1);
            }
        }
        state = DataSetState::Browse;
        rebuildView(noRow);
        bof = true;
        eof = view.empty();
    } catch (...) {
        // A failure while fetching, binding or loading leaves the dataset closed and empty, with
        // no notification and no afterOpen, and the caller gets the original exception.
        state = DataSetState::Inactive;
        resetRows();
        dropDynamicFields();
        throw;
    }
    // Past the try block, so an exception from a listener or from afterOpen leaves the dataset
    // open.
    notify(DataEvent::UpdateState);
    notify(DataEvent::DataSetChange);
    fire(q->afterOpen);
    if (!view.empty())
        fireScroll(q->afterScroll);
}

// ---------------------------------------------------------------------------------

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    platform::connectGuarded(this, &QObject::objectNameChanged, this, [this](const QString& name) { d->params.setOwnerName(name); });
}

ClientDataSet::~ClientDataSet()
{
    // The copy keeps the loop valid if a source detaches itself and so shrinks d->sources.
    const std::vector<DataSource*> sources = d->sources;
    for (DataSource* source : sources)
        source->setDataSet(nullptr);
}

void ClientDataSet::databaseError(const QString& message) const
{
    const QString name = objectName();
    throw EDatabaseError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

void ClientDataSet::setRemoteServer(std::shared_ptr<AppServer> server)
{
    // Does not close the dataset: rows already loaded stay, and the next request goes to the new
    // server.
    d->server = std::move(server);
}
const std::shared_ptr<AppServer>& ClientDataSet::remoteServer() const { return d->server; }
const QString& ClientDataSet::providerName() const { return d->providerName; }

void ClientDataSet::setProviderName(const QString& name)
{
    if (name == d->providerName)
        return;
    // Closes under the old name, so the close events still see the provider the rows came from.
    close();
    d->providerName = name;
}

const QString& ClientDataSet::commandText() const { return d->commandText; }

void ClientDataSet::setCommandText(const QString& text)
{
    // Unlike setProviderName, this closes the dataset and parses the params again even when the
    // text is unchanged.
    close();
    d->commandText = text;
    d->params.parseCommandText(text);
}

Params& ClientDataSet::params() { return d->params; }
const Params& ClientDataSet::params() const { return d->params; }
Parameter& ClientDataSet::paramByName(const QString& name) { return d->params.paramByName(name); }

bool ClientDataSet::readOnly() const { return d->readOnly; }
void ClientDataSet::setReadOnly(bool readOnly) { d->readOnly = readOnly; }
bool ClientDataSet::canModify() const { return d->active() && !d->readOnly; }
bool ClientDataSet::logChanges() const { return d->logChanges; }
void ClientDataSet::setLogChanges(bool logChanges) { d->logChanges = logChanges; }

void ClientDataSet::open()
{
    if (d->active())
        return;
    d->openWith(
        [this] {
            // Checked inside the function, hence after beforeOpen, so that handler may still
            // supply the server or the provider name.
            d->checkProvider();
            return d->server->getRecords(d->providerName, d->request());
        },
        nullptr);
}

void ClientDataSet::close()
{
    if (!d->active())
        return;
    // The rows are still readable in this handler, and an exception from it keeps the dataset
    // open.
    d->fire(beforeClose);
    d->state = DataSetState::Inactive;
    d->resetRows();
    d->dropDynamicFields();
    // Declared fields outlive the close, so their binding is reset; -1 means no column.
    for (const auto& field : d->fields)
        field->column_ = -1;
    ++d->fieldsVersion;
    d->notify(DataEvent::UpdateState);
    d->fire(afterClose);
}

bool ClientDataSet::active() const { return d->active(); }

void ClientDataSet::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

int ClientDataSet::execute()
{
    d->checkProvider();
    return d->server->execute(d->providerName, d->request());
}

void ClientDataSet::refresh()
{
    d->checkActive();
    // Posts a pending edit first, so that if it is logged the next check sees it and refuses the
    // refresh.
    checkBrowseMode();
    if (!d->changes.empty())
        databaseError(QStringLiteral("Debe aplicar o cancelar los cambios antes de refrescar los datos"));
    d->checkProvider();
    // Fetched before anything is cleared, so a failed request leaves the present rows in place.
    const DataPacket packet = d->server->getRecords(d->providerName, d->request());
    const int keep = d->current;
    d->bindFields(packet.fields);
    d->resetRows();
    d->loadRows(packet);
    d->rebuildView(noRow);
    // Keeps the position by number, not by row: from index 9 with 6 rows returned, the current
    // index becomes min(9, 5) = 5. No scroll event fires.
    if (!d->view.empty() && keep > 0) {
        d->current = std::min(keep, d->visibleCount() - 1);
        d->recomputeCurrentCalc();
    }
    d->notify(DataEvent::DataSetChange);
}

void ClientDataSet::createDataSet()
{
    // Needed because openWith returns silently on an open dataset.
    d->checkInactive();
    DataPacket packet;
    for (const auto& field : d->fields) {
        if (field->kind_ == FieldKind::Data)
            packet.fields.push_back(FieldDescriptor{field->name_, field->type_, field->size_, field->required_,
                                                    field->readOnly_, field->key_});
    }
    if (packet.fields.empty())
        databaseError(QStringLiteral("No hay campos definidos para crear el conjunto de datos"));
    d->openWith([packet] { return packet; }, nullptr);
}

void ClientDataSet::setData(const DataPacket& packet)
{
    // Without this, openWith would return at once on an open dataset and ignore the packet.
    close();
    d->openWith([&packet] { return packet; }, nullptr);
}

DataPacket ClientDataSet::data() const
{
    return d->packetOfVisibleRows(true);
}

// --- controls ----------------------------------------------------------------------

void ClientDataSet::disableControls()
{
    // Only the outermost disable clears the flags; a nested one must not lose what is already
    // pending.
    if (d->disableCount++ == 0) {
        d->notificationPending = false;
        d->stateChangedWhileDisabled = false;
    }
}

void ClientDataSet::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount > 0)
        return;
    // The count is 0 by now, so notify delivers. However many changes were held back, listeners
    // get at most one UpdateState and then one DataSetChange, the latter only if the dataset is
    // open.
    if (d->stateChangedWhileDisabled)
        d->notify(DataEvent::UpdateState);
    if (d->notificationPending && d->active())
        d->notify(DataEvent::DataSetChange);
    d->notificationPending = false;
    d->stateChangedWhileDisabled = false;
}

bool ClientDataSet::controlsDisabled() const { return d->disableCount > 0; }

// --- XML data packets -------------------------------------------------------------

QByteArray ClientDataSet::saveToXml(bool withChangeLog)
{
    d->checkActive();
    checkBrowseMode();
    XmlDataPacket packet;
    packet.fields = d->columns;
    for (const RowId row : d->order) {
        const auto change = d->changes.find(row);
        const bool logged = withChangeLog && change != d->changes.end();
        XmlRow xmlRow;
        if (d->deleted[row]) {
            // A deleted row is written only as a logged deletion; without the change log it
            // vanishes from the output.
            if (!logged || change->second.kind != UpdateKind::Delete)
                continue;
            xmlRow.values = change->second.original;
            xmlRow.state = XmlRowState::Deleted;
        } else {
            xmlRow.values = d->storedRow(row);
            if (logged && change->second.kind == UpdateKind::Modify) {
                xmlRow.state = XmlRowState::Modified;
                xmlRow.original = change->second.original;
            } else if (logged) {
                xmlRow.state = XmlRowState::Inserted;
            }
        }
        if (logged)
            xmlRow.sequence = change->second.sequence;
        packet.rows.push_back(std::move(xmlRow));
    }
    return writeXmlDataPacket(packet);
}

void ClientDataSet::saveToFile(const QString& fileName, bool withChangeLog)
{
    // The XML is complete before the file is truncated, so a failure in building it spares the old
    // content.
    const QByteArray xml = saveToXml(withChangeLog);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(fileName, file.errorString()));
}

void ClientDataSet::loadFromXml(const QByteArray& xml)
{
    // Parsed before closing, so unreadable XML leaves an open dataset as it was.
    XmlDataPacket packet = readXmlDataPacket(xml);
    close();
    DataPacket rows;
    rows.fields = packet.fields;
    for (const XmlRow& row : packet.rows) {
        // A short row would shift all cells after it: with 3 columns, a first row of 2 values
        // would take its third from the next row.
        if (row.values.size() != packet.fields.size())
            databaseError(QStringLiteral("Paquete de datos XML no válido: fila incompleta"));
        rows.cells.insert(rows.cells.end(), row.values.begin(), row.values.end());
    }
    d->openWith([&rows] { return rows; }, &packet.rows);
}

void ClientDataSet::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo %1: %2").arg(fileName, file.errorString()));
    loadFromXml(file.readAll());
}

std::size_t ClientDataSet::rowMemoryBytes() const
{
    // Counts reserved capacity, not just used entries, and leaves out the change log and cached
    // calculated values.
    return d->store.memoryBytes() + d->order.capacity() * sizeof(RowId) + d->view.capacity() * sizeof(RowId)
         + d->deleted.capacity();
}

// --- data sources ------------------------------------------------------------------

void ClientDataSet::attachDataSource(DataSource* source)
{
    // Attaching twice has no effect, so a source hears each event once.
    if (std::find(d->sources.begin(), d->sources.end(), source) == d->sources.end())
        d->sources.push_back(source);
}

void ClientDataSet::detachDataSource(DataSource* source)
{
    d->sources.erase(std::remove(d->sources.begin(), d->sources.end(), source), d->sources.end());
}

} // namespace platform
