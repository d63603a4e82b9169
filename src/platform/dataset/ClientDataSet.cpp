#include "platform/dataset/ClientDataSet.h"

#include "platform/app/GuardedConnect.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/RowStore.h"
#include "platform/dataset/XmlDataPacket.h"
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

using RowId = RowStore::RowId;
constexpr RowId noRow = 0xFFFFFFFFU;
constexpr RowId pendingRow = 0xFFFFFFFEU; // the record being inserted, before it is posted
// Calculated values of rows other than the current one are remembered for grids that
// draw the same rows again and again; past this many rows the memory is given back.
constexpr std::size_t calcCacheLimit = 4096;

enum class Category { Text, Number, Boolean, Date, Binary };

Category categoryOf(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return Category::Text;
    case FieldType::Boolean:
        return Category::Boolean;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Category::Date;
    case FieldType::Blob:
        return Category::Binary;
    default:
        return Category::Number;
    }
}

bool compatible(FieldType declared, FieldType column)
{
    if (categoryOf(declared) == categoryOf(column))
        return true;
    // A memo may be declared over binary data and the other way round.
    return (declared == FieldType::Memo && column == FieldType::Blob)
        || (declared == FieldType::Blob && column == FieldType::Memo);
}

// A value as a field of the given type holds it.
Variant coerce(FieldType type, int size, const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return Variant::null();
    switch (type) {
    case FieldType::String: {
        QString text = value.kind() == VariantKind::Bytes ? QString::fromUtf8(value.toBytes()) : value.toString();
        if (size > 0 && text.size() > size)
            text.truncate(size);
        return Variant(text);
    }
    case FieldType::Memo:
        return Variant(value.kind() == VariantKind::Bytes ? QString::fromUtf8(value.toBytes()) : value.toString());
    case FieldType::SmallInt:
        return Variant(value.toSmallInt());
    case FieldType::Integer:
        return Variant(value.toInt());
    case FieldType::LargeInt:
        return Variant(value.toInt64());
    case FieldType::Boolean:
        return Variant(value.kind() == VariantKind::String ? booleanFromText(value.toString()) : value.toBool());
    case FieldType::Float:
        return Variant(value.kind() == VariantKind::Date ? value.toDate() : value.toDouble());
    case FieldType::Currency:
        return Variant::fromCurrency(value.toCurrencyScaled());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return Variant::fromDate(value.toDate());
    case FieldType::Blob:
        return Variant(value.kind() == VariantKind::Bytes ? value.toBytes() : value.toString().toUtf8());
    }
    return value;
}

// The text by which two values of a field's type compare equal; nothing when the value
// has no reading as that type.
std::optional<QString> comparisonKey(FieldType type, const Variant& value, bool caseInsensitive)
{
    if (value.isNull() || value.isEmpty())
        return QStringLiteral("\x01");
    try {
        switch (categoryOf(type)) {
        case Category::Text: {
            const QString text = value.toString();
            return caseInsensitive ? text.toUpper() : text;
        }
        case Category::Number:
            return QString::number(value.toDouble(), 'g', 17);
        case Category::Date:
            return QString::number(value.toDate(), 'g', 17);
        case Category::Boolean:
            return value.kind() == VariantKind::String ? QString::number(booleanFromText(value.toString()))
                                                       : QString::number(value.toBool());
        case Category::Binary:
            return QString::fromLatin1(value.toBytes().toBase64());
        }
    } catch (const Exception&) {
    }
    return std::nullopt;
}

QStringList splitNames(const QString& names)
{
    QStringList list;
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            list.append(trimmed);
    }
    return list;
}

} // namespace

struct ClientDataSet::Private {
    struct Change {
        UpdateKind kind = UpdateKind::Modify;
        std::vector<Variant> original; // as fetched; empty for an insert
        quint64 sequence = 0;
    };

    // Where fields read from: a stored row or the edit buffer, and the calculated values
    // of that row (computed on first use for rows read through readRecord).
    struct RowRef {
        enum class Source { None, Store, Buffer } source = Source::None;
        RowId row = noRow;
        mutable std::vector<Variant>* calc = nullptr;
        mutable std::optional<std::vector<Variant>> lazyCalc;
    };

    // Restores what a nested read (a calculation, a filter test, readRecord) changed.
    class ReadScope {
    public:
        ReadScope(const Private& owner, const RowRef* row, std::optional<DataSetState> innerState)
            : owner_(owner), savedRow_(owner.reading), savedState_(owner.innerState)
        {
            owner.reading = row;
            if (innerState)
                owner.innerState = innerState;
        }
        ~ReadScope()
        {
            owner_.reading = savedRow_;
            owner_.innerState = savedState_;
        }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        const Private& owner_;
        const RowRef* savedRow_;
        std::optional<DataSetState> savedState_;
    };

    explicit Private(ClientDataSet* owner) : q(owner) {}

    ClientDataSet* q;
    std::shared_ptr<AppServer> server;
    QString providerName;
    QString commandText;
    Params params;
    bool readOnly = false;
    bool logChanges = true;

    DataSetState state = DataSetState::Inactive;
    mutable std::optional<DataSetState> innerState;

    std::vector<std::unique_ptr<Field>> fields;
    int calcCount = 0;
    quint64 fieldsVersion = 1;

    std::vector<FieldDescriptor> columns;
    RowStore store;
    std::vector<quint8> deleted; // per stored row: gone from the visible rows
    std::vector<RowId> order;    // every row still known, deleted ones awaiting apply included
    std::vector<RowId> view;     // the visible rows, the record being inserted included
    int current = -1;
    bool bof = true;
    bool eof = true;

    std::vector<Variant> buffer; // the record being edited or inserted, per column
    bool modified = false;
    RowId insertBefore = noRow;
    std::vector<Variant> currentCalc;
    mutable std::unordered_map<RowId, std::vector<Variant>> calcCache;
    mutable const RowRef* reading = nullptr;

    std::unordered_map<RowId, Change> changes;
    quint64 nextSequence = 1;
    bool applying = false;

    std::function<bool(ClientDataSet&)> filter;
    bool filtered = false;

    int disableCount = 0;
    bool notificationPending = false;
    bool stateChangedWhileDisabled = false;
    std::vector<DataSource*> sources;

    mutable quint64 dataVersion = 0;
    struct LookupIndex {
        quint64 version = 0;
        QHash<QString, int> rows; // comparison key -> view index of the first match
    };
    mutable std::map<QString, LookupIndex> lookupIndexes;

    bool active() const { return state != DataSetState::Inactive; }
    bool editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }
    int visibleCount() const { return static_cast<int>(view.size()); }

    void fire(const Event& event)
    {
        if (event)
            event(*q);
    }
    void fireScroll(const Event& event)
    {
        if (disableCount == 0 && event)
            event(*q);
    }

    void notify(DataEvent event, Field* field = nullptr)
    {
        if (disableCount > 0 && event != DataEvent::UpdateRecord) {
            notificationPending = true;
            if (event == DataEvent::UpdateState)
                stateChangedWhileDisabled = true;
            return;
        }
        const std::vector<DataSource*> listeners = sources;
        for (DataSource* source : listeners) {
            if (std::find(sources.begin(), sources.end(), source) != sources.end())
                source->dataEvent(event, field);
        }
    }

    RowRef cursorRef() const
    {
        RowRef ref;
        if (!active())
            return ref;
        if (editing()) {
            ref.source = RowRef::Source::Buffer;
        } else if (current >= 0 && current < visibleCount()) {
            ref.source = RowRef::Source::Store;
            ref.row = view[static_cast<std::size_t>(current)];
        } else {
            return ref;
        }
        ref.calc = const_cast<std::vector<Variant>*>(&currentCalc);
        return ref;
    }

    std::vector<Variant> computeCalc(const RowRef& base) const
    {
        std::vector<Variant> values(static_cast<std::size_t>(calcCount), Variant::null());
        if (calcCount == 0 || !q->onCalcFields || base.source == RowRef::Source::None)
            return values;
        RowRef row;
        row.source = base.source;
        row.row = base.row;
        row.calc = &values;
        ReadScope scope(*this, &row, DataSetState::CalcFields);
        q->onCalcFields(*q);
        return values;
    }

    std::vector<Variant> cachedCalc(RowId row) const
    {
        if (calcCount == 0 || !q->onCalcFields)
            return std::vector<Variant>(static_cast<std::size_t>(calcCount), Variant::null());
        if (auto found = calcCache.find(row); found != calcCache.end())
            return found->second;
        RowRef base;
        base.source = RowRef::Source::Store;
        base.row = row;
        std::vector<Variant> values = computeCalc(base);
        if (calcCache.size() >= calcCacheLimit)
            calcCache.clear();
        calcCache[row] = values;
        return values;
    }

    void recomputeCurrentCalc()
    {
        if (calcCount == 0) {
            currentCalc.clear();
            return;
        }
        RowRef base = cursorRef();
        currentCalc.assign(static_cast<std::size_t>(calcCount), Variant::null());
        currentCalc = computeCalc(base);
        if (base.source == RowRef::Source::Store) {
            if (calcCache.size() >= calcCacheLimit)
                calcCache.clear();
            calcCache[base.row] = currentCalc;
        }
    }

    void setCurrent(int index)
    {
        current = index;
        recomputeCurrentCalc();
    }

    void updateEdges()
    {
        if (view.empty()) {
            current = -1;
            bof = eof = true;
        } else {
            current = std::clamp(current, 0, visibleCount() - 1);
            bof = eof = false;
        }
    }

    bool passesFilter(RowId row) const
    {
        if (!filtered || !filter)
            return true;
        RowRef ref;
        ref.source = RowRef::Source::Store;
        ref.row = row;
        ReadScope scope(*this, &ref, DataSetState::Filter);
        return filter(*q);
    }

    // Rebuilds the visible rows from the known ones and stays on `keep` when it is
    // still visible.
    void rebuildView(RowId keep)
    {
        view.clear();
        for (const RowId row : order) {
            if (!deleted[row] && passesFilter(row))
                view.push_back(row);
        }
        ++dataVersion;
        const auto found = std::find(view.begin(), view.end(), keep);
        current = view.empty() ? -1 : found == view.end() ? 0 : static_cast<int>(found - view.begin());
        updateEdges();
        recomputeCurrentCalc();
    }

    RowId currentRow() const
    {
        return current >= 0 && current < visibleCount() ? view[static_cast<std::size_t>(current)] : noRow;
    }

    void purgeRow(RowId row)
    {
        order.erase(std::remove(order.begin(), order.end(), row), order.end());
        deleted[row] = 1;
        calcCache.erase(row);
        const auto inView = std::find(view.begin(), view.end(), row);
        if (inView != view.end()) {
            const int index = static_cast<int>(inView - view.begin());
            view.erase(inView);
            if (current > index)
                --current;
        }
        ++dataVersion;
    }

    void logChange(RowId row, UpdateKind kind, std::vector<Variant> original)
    {
        changes[row] = Change{kind, std::move(original), nextSequence++};
    }

    void resetRows()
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

    // Makes the fields match the packet's columns: declared data fields are bound to
    // the column of their name, or the columns become fields when none are declared.
    void bindFields(const std::vector<FieldDescriptor>& packetFields)
    {
        ++fieldsVersion;
        const bool declared = std::any_of(fields.begin(), fields.end(),
                                          [](const std::unique_ptr<Field>& field) { return !field->dynamic_; });
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const std::unique_ptr<Field>& field) { return field->dynamic_; }),
                     fields.end());
        if (!declared) {
            for (std::size_t column = 0; column < packetFields.size(); ++column) {
                const FieldDescriptor& descriptor = packetFields[column];
                auto field = std::unique_ptr<Field>(
                    new Field(q, descriptor.name, descriptor.type, descriptor.size, FieldKind::Data));
                field->required_ = descriptor.required;
                field->readOnly_ = descriptor.readOnly;
                field->key_ = descriptor.key;
                field->dynamic_ = true;
                field->column_ = static_cast<int>(column);
                fields.push_back(std::move(field));
            }
        } else {
            for (const auto& field : fields) {
                field->column_ = -1;
                if (field->kind_ != FieldKind::Data)
                    continue;
                const auto found = std::find_if(packetFields.begin(), packetFields.end(),
                                                [&field](const FieldDescriptor& descriptor) {
                                                    return descriptor.name.compare(field->name_, Qt::CaseInsensitive) == 0;
                                                });
                if (found == packetFields.end())
                    q->databaseError(QStringLiteral("Campo '%1' no encontrado").arg(field->name_));
                if (!compatible(field->type_, found->type))
                    q->databaseError(QStringLiteral("Tipo de dato no coincide para el campo '%1', se esperaba: %2, actual: %3")
                                         .arg(field->name_, fieldTypeName(field->type_), fieldTypeName(found->type)));
                field->column_ = static_cast<int>(found - packetFields.begin());
            }
        }
        calcCount = 0;
        for (const auto& field : fields) {
            field->calcSlot_ = field->kind_ == FieldKind::Calculated ? calcCount++ : -1;
        }
    }

    void loadRows(const DataPacket& packet)
    {
        columns = packet.fields;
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
            for (std::size_t column = 0; column < width; ++column)
                store.setValue(id, column, packet.cells[row * width + column]);
        }
        store.shrinkToFit();
        deleted.assign(store.rowCount(), 0);
        order.resize(store.rowCount());
        for (std::size_t row = 0; row < order.size(); ++row)
            order[row] = static_cast<RowId>(row);
    }

    std::vector<Variant> storedRow(RowId row) const { return store.rowValues(row); }

    DataPacket packetOfVisibleRows(bool allRows) const
    {
        DataPacket packet;
        packet.fields = columns;
        for (const RowId row : order) {
            if (deleted[row] || (!allRows && !std::count(view.begin(), view.end(), row)))
                continue;
            for (std::size_t column = 0; column < columns.size(); ++column)
                packet.cells.push_back(store.value(row, column));
        }
        return packet;
    }

    std::vector<std::pair<RowId, const Change*>> changesInOrder() const
    {
        std::vector<std::pair<RowId, const Change*>> list;
        list.reserve(changes.size());
        for (const auto& [row, change] : changes)
            list.emplace_back(row, &change);
        std::sort(list.begin(), list.end(),
                  [](const auto& left, const auto& right) { return left.second->sequence < right.second->sequence; });
        return list;
    }

    DeltaRow deltaRowOf(RowId row, const Change& change) const
    {
        DeltaRow deltaRow;
        deltaRow.kind = change.kind;
        switch (change.kind) {
        case UpdateKind::Modify: {
            deltaRow.oldValues = change.original;
            for (std::size_t column = 0; column < columns.size(); ++column) {
                const Variant now = store.value(row, column);
                deltaRow.newValues.push_back(now == change.original[column] ? Variant() : now);
            }
            break;
        }
        case UpdateKind::Insert:
            deltaRow.newValues = storedRow(row);
            break;
        case UpdateKind::Delete:
            deltaRow.oldValues = change.original;
            break;
        }
        return deltaRow;
    }

    // Writes the edit buffer into the rows and the change log, and goes back to browse.
    void commitBuffer()
    {
        RowId row = noRow;
        if (state == DataSetState::Insert) {
            row = store.appendRow();
            store.setRowValues(row, buffer);
            deleted.push_back(0);
            const auto before = std::find(order.begin(), order.end(), insertBefore);
            order.insert(before, row);
            view[static_cast<std::size_t>(current)] = row;
            if (logChanges)
                logChange(row, UpdateKind::Insert, {});
        } else {
            row = currentRow();
            std::vector<Variant> original = storedRow(row);
            bool changed = false;
            for (std::size_t column = 0; column < columns.size(); ++column) {
                const Variant value = buffer[column].isEmpty() ? Variant::null() : buffer[column];
                if (!(value == original[column])) {
                    store.setValue(row, column, value);
                    changed = true;
                }
            }
            if (changed && logChanges && !changes.count(row))
                logChange(row, UpdateKind::Modify, std::move(original));
        }
        state = DataSetState::Browse;
        buffer.clear();
        modified = false;
        insertBefore = noRow;
        calcCache.erase(row);
        ++dataVersion;
        if (!passesFilter(row)) {
            view.erase(view.begin() + current);
            updateEdges();
        }
        recomputeCurrentCalc();
    }

    void discardBuffer()
    {
        if (state == DataSetState::Insert) {
            view.erase(view.begin() + current);
            if (current >= visibleCount())
                current = visibleCount() - 1;
        }
        state = DataSetState::Browse;
        buffer.clear();
        modified = false;
        insertBefore = noRow;
        updateEdges();
        recomputeCurrentCalc();
    }

    void checkActive() const
    {
        if (!active())
            q->databaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado"));
    }
    void checkInactive() const
    {
        if (active())
            q->databaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos abierto"));
    }
    void checkCanModify() const
    {
        if (!q->canModify())
            q->databaseError(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura"));
    }
    void checkProvider() const
    {
        if (!server)
            q->databaseError(QStringLiteral("Falta el servidor remoto"));
        if (providerName.isEmpty())
            q->databaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"));
    }

    ProviderRequest request() const { return ProviderRequest{commandText, params.toRequest(), -1}; }

    void openWith(const std::function<DataPacket()>& packetSource, const std::vector<XmlRow>* rowStates);
    void applyRefusals(const Delta& delta, const std::vector<RowId>& rows, const ApplyResult& result,
                       int maxErrors, bool retryCorrected, std::optional<QString>& unhandledMessage,
                       RowId& editAgain);
    void reconcileEffect(RowId row, ReconcileAction action, const std::vector<Variant>& currentValues);
    void takeStoredValues(RowId row, std::size_t deltaRow, const ApplyResult& result);
    Variant lookupValue(const Field& field) const;
    const LookupIndex& lookupIndex(const QStringList& keyNames) const;
};

void ClientDataSet::Private::openWith(const std::function<DataPacket()>& packetSource,
                                      const std::vector<XmlRow>* rowStates)
{
    if (active())
        return;
    fire(q->beforeOpen);
    try {
        const DataPacket packet = packetSource();
        bindFields(packet.fields);
        resetRows();
        loadRows(packet);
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
                    changes[id] = Change{UpdateKind::Delete, row.values, row.sequence};
                    deleted[id] = 1;
                    break;
                }
                nextSequence = std::max(nextSequence, row.sequence + 1);
            }
        }
        state = DataSetState::Browse;
        rebuildView(noRow);
        bof = true;
        eof = view.empty();
    } catch (...) {
        state = DataSetState::Inactive;
        resetRows();
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const std::unique_ptr<Field>& field) { return field->dynamic_; }),
                     fields.end());
        throw;
    }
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
    d->server = std::move(server);
}
const std::shared_ptr<AppServer>& ClientDataSet::remoteServer() const { return d->server; }
const QString& ClientDataSet::providerName() const { return d->providerName; }

void ClientDataSet::setProviderName(const QString& name)
{
    if (name == d->providerName)
        return;
    close();
    d->providerName = name;
}

const QString& ClientDataSet::commandText() const { return d->commandText; }

void ClientDataSet::setCommandText(const QString& text)
{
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
            d->checkProvider();
            return d->server->getRecords(d->providerName, d->request());
        },
        nullptr);
}

void ClientDataSet::close()
{
    if (!d->active())
        return;
    d->fire(beforeClose);
    d->state = DataSetState::Inactive;
    d->resetRows();
    d->fields.erase(std::remove_if(d->fields.begin(), d->fields.end(),
                                   [](const std::unique_ptr<Field>& field) { return field->dynamic_; }),
                    d->fields.end());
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
    checkBrowseMode();
    if (!d->changes.empty())
        databaseError(QStringLiteral("Debe aplicar o cancelar los cambios antes de refrescar los datos"));
    d->checkProvider();
    const DataPacket packet = d->server->getRecords(d->providerName, d->request());
    const int keep = d->current;
    d->bindFields(packet.fields);
    d->resetRows();
    d->loadRows(packet);
    d->rebuildView(noRow);
    if (!d->view.empty() && keep > 0) {
        d->current = std::min(keep, d->visibleCount() - 1);
        d->recomputeCurrentCalc();
    }
    d->notify(DataEvent::DataSetChange);
}

void ClientDataSet::createDataSet()
{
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
    close();
    d->openWith([&packet] { return packet; }, nullptr);
}

DataPacket ClientDataSet::data() const
{
    return d->packetOfVisibleRows(true);
}

// --- fields ----------------------------------------------------------------------

Field& ClientDataSet::addField(const QString& name, FieldType type, int size, FieldKind kind)
{
    d->checkInactive();
    if (findField(name))
        databaseError(QStringLiteral("Nombre de campo duplicado '%1'").arg(name));
    // Declared fields replace the ones a previous opening made from its packet.
    d->fields.erase(std::remove_if(d->fields.begin(), d->fields.end(),
                                   [](const std::unique_ptr<Field>& field) { return field->dynamic_; }),
                    d->fields.end());
    d->fields.push_back(std::unique_ptr<Field>(new Field(this, name, type, size, kind)));
    ++d->fieldsVersion;
    return *d->fields.back();
}

Field& ClientDataSet::addLookupField(const QString& name, FieldType type, int size, ClientDataSet* lookupDataSet,
                                     const QString& keyFields, const QString& lookupKeyFields,
                                     const QString& lookupResultField)
{
    Field& field = addField(name, type, size, FieldKind::Lookup);
    field.setLookupDataSet(lookupDataSet);
    field.setKeyFields(keyFields);
    field.setLookupKeyFields(lookupKeyFields);
    field.setLookupResultField(lookupResultField);
    return field;
}

void ClientDataSet::clearFields()
{
    d->checkInactive();
    d->fields.clear();
    ++d->fieldsVersion;
}

int ClientDataSet::fieldCount() const { return static_cast<int>(d->fields.size()); }

Field* ClientDataSet::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        return nullptr;
    return d->fields[static_cast<std::size_t>(index)].get();
}

std::vector<Field*> ClientDataSet::fields() const
{
    std::vector<Field*> list;
    for (const auto& field : d->fields)
        list.push_back(field.get());
    return list;
}

QStringList ClientDataSet::fieldNames() const
{
    QStringList names;
    for (const auto& field : d->fields)
        names.append(field->name_);
    return names;
}

Field* ClientDataSet::findField(const QString& name) const
{
    const QString trimmed = name.trimmed();
    for (const auto& field : d->fields) {
        if (field->name_.compare(trimmed, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field& ClientDataSet::fieldByName(const QString& name) const
{
    if (Field* field = findField(name))
        return *field;
    databaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

int ClientDataSet::fieldIndex(const Field* field) const
{
    for (std::size_t index = 0; index < d->fields.size(); ++index) {
        if (d->fields[index].get() == field)
            return static_cast<int>(index);
    }
    return -1;
}

void ClientDataSet::moveField(Field* field, int index)
{
    const int from = fieldIndex(field);
    if (from < 0)
        return;
    const int to = std::clamp(index, 0, fieldCount() - 1);
    if (from == to)
        return;
    std::unique_ptr<Field> moving = std::move(d->fields[static_cast<std::size_t>(from)]);
    d->fields.erase(d->fields.begin() + from);
    d->fields.insert(d->fields.begin() + to, std::move(moving));
    ++d->fieldsVersion;
    fieldLayoutChanged();
}

void ClientDataSet::fieldLayoutChanged()
{
    if (d->active())
        d->notify(DataEvent::LayoutChange);
}

Variant ClientDataSet::fieldValue(const Field& field) const
{
    if (!d->active())
        return Variant::null();
    const Private::RowRef cursor = d->reading ? Private::RowRef() : d->cursorRef();
    const Private::RowRef& row = d->reading ? *d->reading : cursor;
    switch (field.kind_) {
    case FieldKind::Data: {
        if (field.column_ < 0)
            return Variant::null();
        const auto column = static_cast<std::size_t>(field.column_);
        if (row.source == Private::RowRef::Source::Buffer)
            return d->buffer.empty() || d->buffer[column].isEmpty() ? Variant::null() : d->buffer[column];
        if (row.source == Private::RowRef::Source::Store)
            return d->store.value(row.row, column);
        return Variant::null();
    }
    case FieldKind::Calculated: {
        if (field.calcSlot_ < 0 || row.source == Private::RowRef::Source::None)
            return Variant::null();
        if (!row.calc) {
            row.lazyCalc = d->cachedCalc(row.row);
            row.calc = &*row.lazyCalc;
        }
        return (*row.calc)[static_cast<std::size_t>(field.calcSlot_)];
    }
    case FieldKind::Lookup:
        if (row.source == Private::RowRef::Source::None)
            return Variant::null();
        if (d->reading)
            return d->lookupValue(field);
        {
            Private::ReadScope scope(*d, &cursor, std::nullopt);
            return d->lookupValue(field);
        }
    }
    return Variant::null();
}

void ClientDataSet::setFieldValue(Field& field, const Variant& value)
{
    d->checkActive();
    const Variant typed = coerce(field.type_, field.size_, value);
    const DataSetState inner = d->innerState.value_or(DataSetState::Inactive);
    if (field.kind_ == FieldKind::Lookup)
        databaseError(QStringLiteral("No se puede modificar el campo '%1'").arg(field.name_));
    if (field.kind_ == FieldKind::Calculated) {
        const Private::RowRef cursor = d->reading ? Private::RowRef() : d->cursorRef();
        const Private::RowRef& row = d->reading ? *d->reading : cursor;
        const bool writable = inner == DataSetState::CalcFields || (d->editing() && !d->reading);
        if (!writable || !row.calc || field.calcSlot_ < 0)
            databaseError(QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
        (*row.calc)[static_cast<std::size_t>(field.calcSlot_)] = typed;
        return;
    }
    if (inner == DataSetState::CalcFields || inner == DataSetState::Filter)
        databaseError(QStringLiteral("No se puede modificar el campo '%1' mientras se calculan los campos").arg(field.name_));
    if (!d->editing())
        databaseError(QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
    if (field.readOnly_)
        databaseError(QStringLiteral("El campo '%1' no se puede modificar").arg(field.displayLabel()));
    if (field.column_ < 0)
        databaseError(QStringLiteral("Campo '%1' no encontrado").arg(field.name_));
    const auto column = static_cast<std::size_t>(field.column_);
    d->buffer[column] = coerce(d->columns[column].type, d->columns[column].size, typed);
    d->modified = true;
    d->recomputeCurrentCalc();
    if (field.onChange)
        field.onChange(field);
    d->notify(DataEvent::FieldChange, &field);
}

// --- state and navigation ----------------------------------------------------------

DataSetState ClientDataSet::state() const { return d->innerState.value_or(d->state); }

void ClientDataSet::first()
{
    d->checkActive();
    checkBrowseMode();
    d->fireScroll(beforeScroll);
    const bool moves = !d->view.empty() && d->current != 0;
    const bool edgesChange = !d->bof || d->eof != d->view.empty();
    if (moves)
        d->setCurrent(0);
    // The edges are set before the controls hear of the move: navigators read them.
    d->bof = true;
    d->eof = d->view.empty();
    if (moves || edgesChange)
        d->notify(DataEvent::DataSetScroll);
    d->fireScroll(afterScroll);
}

void ClientDataSet::last()
{
    d->checkActive();
    checkBrowseMode();
    d->fireScroll(beforeScroll);
    const int lastIndex = d->visibleCount() - 1;
    const bool moves = !d->view.empty() && d->current != lastIndex;
    const bool edgesChange = !d->eof || d->bof != d->view.empty();
    if (moves)
        d->setCurrent(lastIndex);
    d->eof = true;
    d->bof = d->view.empty();
    if (moves || edgesChange)
        d->notify(DataEvent::DataSetScroll);
    d->fireScroll(afterScroll);
}

void ClientDataSet::next() { moveBy(1); }
void ClientDataSet::prior() { moveBy(-1); }

int ClientDataSet::moveBy(int distance)
{
    d->checkActive();
    checkBrowseMode();
    d->fireScroll(beforeScroll);
    int moved = 0;
    if (d->view.empty()) {
        d->bof = d->eof = true;
    } else if ((distance > 0 && !d->eof) || (distance < 0 && !d->bof)) {
        const int target = std::clamp(d->current + distance, 0, d->visibleCount() - 1);
        moved = target - d->current;
        const bool wasBof = d->bof;
        const bool wasEof = d->eof;
        d->bof = distance < 0 && moved != distance;
        d->eof = distance > 0 && moved != distance;
        if (moved != 0)
            d->setCurrent(target);
        // Reaching an edge without moving is news too: a navigator disables its buttons.
        if (moved != 0 || d->bof != wasBof || d->eof != wasEof)
            d->notify(DataEvent::DataSetScroll);
    }
    d->fireScroll(afterScroll);
    return moved;
}

int ClientDataSet::recNo() const
{
    if (!d->active() || d->current < 0 || d->state == DataSetState::Insert)
        return -1;
    return d->current + 1;
}

void ClientDataSet::setRecNo(int recNo)
{
    d->checkActive();
    checkBrowseMode();
    if (d->view.empty())
        return;
    moveBy(std::clamp(recNo, 1, d->visibleCount()) - 1 - d->current);
}

int ClientDataSet::recordCount() const
{
    if (!d->active())
        return 0;
    return d->visibleCount() - (d->state == DataSetState::Insert ? 1 : 0);
}

int ClientDataSet::visibleRecordCount() const { return d->active() ? d->visibleCount() : 0; }
int ClientDataSet::currentIndex() const { return d->active() ? d->current : -1; }
quint64 ClientDataSet::fieldsVersion() const { return d->fieldsVersion; }

bool ClientDataSet::bof() const { return d->bof; }
bool ClientDataSet::eof() const { return d->eof; }
bool ClientDataSet::isEmpty() const { return d->view.empty(); }
bool ClientDataSet::modified() const { return d->modified; }

// --- editing -----------------------------------------------------------------------

void ClientDataSet::edit()
{
    d->checkActive();
    if (d->editing())
        return;
    if (d->view.empty()) {
        insert();
        return;
    }
    d->checkCanModify();
    d->fire(beforeEdit);
    d->buffer = d->storedRow(d->currentRow());
    d->modified = false;
    d->state = DataSetState::Edit;
    d->notify(DataEvent::UpdateState);
    d->fire(afterEdit);
}

// The common end of insert() and append(), once the pending row has its place.
void ClientDataSet::startNewRecord()
{
    d->buffer.assign(d->columns.size(), Variant::null());
    d->modified = false;
    d->state = DataSetState::Insert;
    d->bof = d->eof = false;
    try {
        d->recomputeCurrentCalc();
        d->fire(onNewRecord);
    } catch (...) {
        d->discardBuffer();
        throw;
    }
    d->notify(DataEvent::UpdateState);
    d->notify(DataEvent::DataSetChange);
    d->fire(afterInsert);
    d->fireScroll(afterScroll);
}

void ClientDataSet::insert()
{
    d->checkActive();
    checkBrowseMode();
    d->checkCanModify();
    d->fire(beforeInsert);
    d->fireScroll(beforeScroll);
    const int position = std::max(d->current, 0);
    d->insertBefore = position < d->visibleCount() ? d->view[static_cast<std::size_t>(position)] : noRow;
    d->view.insert(d->view.begin() + position, pendingRow);
    d->current = position;
    startNewRecord();
}

void ClientDataSet::append()
{
    d->checkActive();
    checkBrowseMode();
    d->checkCanModify();
    // The new record goes after the last one; insert() places it at the current one.
    d->fire(beforeInsert);
    d->fireScroll(beforeScroll);
    d->insertBefore = noRow;
    d->view.push_back(pendingRow);
    d->current = d->visibleCount() - 1;
    startNewRecord();
}

void ClientDataSet::post()
{
    d->checkActive();
    if (!d->editing())
        return;
    d->notify(DataEvent::UpdateRecord);
    d->fire(beforePost);
    for (const auto& field : d->fields) {
        if (field->kind_ != FieldKind::Data || !field->required_ || field->column_ < 0)
            continue;
        const Variant& value = d->buffer[static_cast<std::size_t>(field->column_)];
        if (value.isNull() || value.isEmpty())
            databaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(field->displayLabel()));
    }
    d->commitBuffer();
    d->notify(DataEvent::UpdateState);
    d->notify(DataEvent::DataSetChange);
    d->fire(afterPost);
}

void ClientDataSet::cancel()
{
    if (!d->editing())
        return;
    d->fire(beforeCancel);
    d->discardBuffer();
    d->notify(DataEvent::UpdateState);
    d->notify(DataEvent::DataSetChange);
    d->fire(afterCancel);
}

void ClientDataSet::internalDelete()
{
    const RowId row = d->currentRow();
    auto logged = d->changes.find(row);
    if (logged != d->changes.end() && logged->second.kind == UpdateKind::Insert) {
        // A row that never reached the server leaves no trace.
        d->changes.erase(logged);
        d->purgeRow(row);
    } else if (logged != d->changes.end()) {
        logged->second.kind = UpdateKind::Delete;
        d->deleted[row] = 1;
        d->view.erase(d->view.begin() + d->current);
    } else if (d->logChanges) {
        d->logChange(row, UpdateKind::Delete, d->storedRow(row));
        d->deleted[row] = 1;
        d->view.erase(d->view.begin() + d->current);
    } else {
        d->purgeRow(row);
    }
    d->calcCache.erase(row);
    ++d->dataVersion;
    // The row after the deleted one takes its place; the last row's place goes.
    d->current = std::min(d->current, d->visibleCount() - 1);
}

void ClientDataSet::deleteRecord()
{
    d->checkActive();
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->view.empty())
        databaseError(QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío"));
    d->checkCanModify();
    d->fire(beforeDelete);
    d->fireScroll(beforeScroll);
    const bool wasEditing = d->editing();
    // A pending edit belongs to the row that goes: it is dropped, not posted elsewhere.
    d->state = DataSetState::Browse;
    d->buffer.clear();
    d->modified = false;
    internalDelete();
    d->updateEdges();
    d->recomputeCurrentCalc();
    if (wasEditing)
        d->notify(DataEvent::UpdateState);
    d->notify(DataEvent::DataSetChange);
    d->fire(afterDelete);
    d->fireScroll(afterScroll);
}

void ClientDataSet::checkBrowseMode()
{
    if (d->editing())
        post();
}

UpdateStatus ClientDataSet::updateStatus() const
{
    if (d->state == DataSetState::Insert)
        return UpdateStatus::Inserted;
    const auto found = d->changes.find(d->currentRow());
    if (found == d->changes.end())
        return UpdateStatus::Unmodified;
    switch (found->second.kind) {
    case UpdateKind::Insert:
        return UpdateStatus::Inserted;
    case UpdateKind::Delete:
        return UpdateStatus::Deleted;
    case UpdateKind::Modify:
        break;
    }
    return UpdateStatus::Modified;
}

// --- controls ----------------------------------------------------------------------

void ClientDataSet::disableControls()
{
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
    if (d->stateChangedWhileDisabled)
        d->notify(DataEvent::UpdateState);
    if (d->notificationPending && d->active())
        d->notify(DataEvent::DataSetChange);
    d->notificationPending = false;
    d->stateChangedWhileDisabled = false;
}

bool ClientDataSet::controlsDisabled() const { return d->disableCount > 0; }

// --- filter, bookmarks, searching -------------------------------------------------

void ClientDataSet::setFilter(std::function<bool(ClientDataSet&)> predicate)
{
    if (d->active())
        checkBrowseMode();
    d->filter = std::move(predicate);
    if (d->active() && d->filtered) {
        d->rebuildView(d->currentRow());
        d->notify(DataEvent::DataSetChange);
    }
}

bool ClientDataSet::filtered() const { return d->filtered; }

void ClientDataSet::setFiltered(bool filtered)
{
    if (filtered == d->filtered)
        return;
    if (d->active())
        checkBrowseMode();
    d->filtered = filtered;
    if (d->active()) {
        d->rebuildView(noRow);
        d->notify(DataEvent::DataSetChange);
        first();
    }
}

Bookmark ClientDataSet::bookmark() const
{
    const RowId row = d->currentRow();
    if (row == noRow || row == pendingRow)
        return {};
    return Bookmark{row, d->current};
}

bool ClientDataSet::bookmarkValid(const Bookmark& bookmark) const
{
    if (!d->active() || bookmark.isNull())
        return false;
    if (bookmark.hint >= 0 && bookmark.hint < d->visibleCount()
        && d->view[static_cast<std::size_t>(bookmark.hint)] == bookmark.row)
        return true;
    return std::find(d->view.begin(), d->view.end(), bookmark.row) != d->view.end();
}

void ClientDataSet::gotoBookmark(const Bookmark& bookmark)
{
    d->checkActive();
    checkBrowseMode();
    int index = -1;
    if (!bookmark.isNull()) {
        if (bookmark.hint >= 0 && bookmark.hint < d->visibleCount()
            && d->view[static_cast<std::size_t>(bookmark.hint)] == bookmark.row) {
            index = bookmark.hint;
        } else {
            const auto found = std::find(d->view.begin(), d->view.end(), bookmark.row);
            if (found != d->view.end())
                index = static_cast<int>(found - d->view.begin());
        }
    }
    if (index < 0)
        databaseError(QStringLiteral("Registro no encontrado"));
    d->fireScroll(beforeScroll);
    if (index != d->current) {
        d->setCurrent(index);
        d->notify(DataEvent::DataSetScroll);
    }
    d->bof = d->eof = false;
    d->fireScroll(afterScroll);
}

bool ClientDataSet::locate(const QString& fieldNames, const std::vector<Variant>& values, LocateOptions options)
{
    d->checkActive();
    checkBrowseMode();
    std::vector<Field*> keys;
    for (const QString& name : splitNames(fieldNames))
        keys.push_back(&fieldByName(name));
    if (keys.size() != values.size())
        databaseError(QStringLiteral("La cantidad de valores no coincide con la de campos buscados"));
    std::vector<std::optional<QString>> wanted;
    for (std::size_t index = 0; index < keys.size(); ++index)
        wanted.push_back(comparisonKey(keys[index]->dataType(), values[index], options.caseInsensitive));
    if (std::any_of(wanted.begin(), wanted.end(), [](const std::optional<QString>& key) { return !key; }))
        return false;
    d->fireScroll(beforeScroll);
    for (int index = 0; index < d->visibleCount(); ++index) {
        bool match = true;
        readRecord(index, [&] {
            for (std::size_t key = 0; key < keys.size() && match; ++key) {
                const std::optional<QString> have
                    = comparisonKey(keys[key]->dataType(), keys[key]->value(), options.caseInsensitive);
                const bool text = categoryOf(keys[key]->dataType()) == Category::Text;
                match = have && (options.partialKey && text && *wanted[key] != u"\x01" ? have->startsWith(*wanted[key])
                                                                                       : *have == *wanted[key]);
            }
        });
        if (match) {
            if (index != d->current) {
                d->setCurrent(index);
                d->notify(DataEvent::DataSetScroll);
            }
            d->bof = d->eof = false;
            d->fireScroll(afterScroll);
            return true;
        }
    }
    return false;
}

const ClientDataSet::Private::LookupIndex& ClientDataSet::Private::lookupIndex(const QStringList& keyNames) const
{
    const QString cacheKey = keyNames.join(u';').toUpper();
    LookupIndex& index = lookupIndexes[cacheKey];
    if (index.version == dataVersion + 1)
        return index;
    index.rows.clear();
    std::vector<Field*> keys;
    for (const QString& name : keyNames)
        keys.push_back(&q->fieldByName(name));
    for (int position = 0; position < visibleCount(); ++position) {
        if (view[static_cast<std::size_t>(position)] == pendingRow)
            continue;
        RowRef ref;
        ref.source = RowRef::Source::Store;
        ref.row = view[static_cast<std::size_t>(position)];
        ReadScope scope(*this, &ref, std::nullopt);
        QString key;
        for (Field* field : keys)
            key += comparisonKey(field->dataType(), field->value(), false).value_or(QString()) + u'\x1f';
        if (!index.rows.contains(key))
            index.rows.insert(key, position);
    }
    index.version = dataVersion + 1;
    return index;
}

Variant ClientDataSet::lookup(const QString& keyFields, const std::vector<Variant>& keyValues,
                              const QString& resultFields) const
{
    if (!d->active())
        return Variant::null();
    const QStringList keyNames = splitNames(keyFields);
    if (keyNames.isEmpty() || static_cast<std::size_t>(keyNames.size()) != keyValues.size())
        return Variant::null();
    QString wanted;
    for (qsizetype index = 0; index < keyNames.size(); ++index) {
        const std::optional<QString> key
            = comparisonKey(fieldByName(keyNames[index]).dataType(), keyValues[static_cast<std::size_t>(index)], false);
        if (!key)
            return Variant::null();
        wanted += *key + u'\x1f';
    }
    const Private::LookupIndex& index = d->lookupIndex(keyNames);
    const auto found = index.rows.constFind(wanted);
    if (found == index.rows.constEnd())
        return Variant::null();
    const QStringList results = splitNames(resultFields);
    Variant result = Variant::null();
    readRecord(found.value(), [&] {
        if (results.size() == 1) {
            result = fieldByName(results.front()).value();
        } else {
            VariantArray array;
            for (const QString& name : results)
                array.append(fieldByName(name).value());
            result = Variant(array);
        }
    });
    return result;
}

Variant ClientDataSet::Private::lookupValue(const Field& field) const
{
    ClientDataSet* source = field.lookupDataSet();
    if (!source || !source->active())
        return Variant::null();
    std::vector<Variant> keys;
    for (const QString& name : splitNames(field.keyFields()))
        keys.push_back(q->fieldByName(name).value());
    return source->lookup(field.lookupKeyFields(), keys, field.lookupResultField());
}

void ClientDataSet::readRecord(int index, const std::function<void()>& reader) const
{
    Private::RowRef ref;
    if (d->active() && index >= 0 && index < d->visibleCount()) {
        if (index == d->current) {
            ref = d->cursorRef();
        } else {
            ref.source = Private::RowRef::Source::Store;
            ref.row = d->view[static_cast<std::size_t>(index)];
        }
    }
    Private::ReadScope scope(*d, &ref, std::nullopt);
    reader();
}

void ClientDataSet::refreshCalcFields()
{
    d->calcCache.clear();
    if (!d->active())
        return;
    d->recomputeCurrentCalc();
    d->notify(DataEvent::DataSetChange);
}

// --- change log ------------------------------------------------------------------

int ClientDataSet::changeCount() const { return static_cast<int>(d->changes.size()); }

Delta ClientDataSet::delta() const
{
    Delta delta;
    delta.fields = d->columns;
    for (const auto& [row, change] : d->changesInOrder())
        delta.rows.push_back(d->deltaRowOf(row, *change));
    return delta;
}

void ClientDataSet::Private::reconcileEffect(RowId row, ReconcileAction action,
                                             const std::vector<Variant>& currentValues)
{
    const auto found = changes.find(row);
    if (found == changes.end())
        return;
    const Change change = found->second;
    const bool serverRow = currentValues.size() == columns.size() && !currentValues.empty();
    switch (action) {
    case ReconcileAction::Skip:
    case ReconcileAction::Abort:
    case ReconcileAction::Correct:
        return;
    case ReconcileAction::Merge:
        // The server's row with the user's changes on top becomes the row as fetched.
        if (change.kind == UpdateKind::Modify && serverRow) {
            std::vector<Variant> merged = currentValues;
            for (std::size_t column = 0; column < columns.size(); ++column) {
                const Variant now = store.value(row, column);
                if (!(now == change.original[column]))
                    merged[column] = now;
            }
            store.setRowValues(row, merged);
        }
        changes.erase(row);
        if (change.kind == UpdateKind::Delete)
            purgeRow(row);
        break;
    case ReconcileAction::Cancel:
        changes.erase(row);
        if (change.kind == UpdateKind::Insert) {
            purgeRow(row);
        } else {
            store.setRowValues(row, change.original);
            deleted[row] = 0;
        }
        break;
    case ReconcileAction::Refresh:
        changes.erase(row);
        if (serverRow) {
            store.setRowValues(row, currentValues);
            deleted[row] = 0;
        } else {
            purgeRow(row);
        }
        break;
    }
    calcCache.erase(row);
    ++dataVersion;
}

// The row shows what the server stored where that differs from what was sent (the number
// it gave a new row).
void ClientDataSet::Private::takeStoredValues(RowId row, std::size_t deltaRow, const ApplyResult& result)
{
    for (const StoredRow& stored : result.stored) {
        if (stored.deltaRow != deltaRow)
            continue;
        std::vector<Variant> values = store.rowValues(row);
        for (std::size_t column = 0; column < values.size() && column < stored.values.size(); ++column) {
            if (!stored.values[column].isEmpty())
                values[column] = stored.values[column];
        }
        store.setRowValues(row, values);
        calcCache.erase(row);
        ++dataVersion;
    }
}

void ClientDataSet::Private::applyRefusals(const Delta& delta, const std::vector<RowId>& rows,
                                           const ApplyResult& result, int maxErrors, bool retryCorrected,
                                           std::optional<QString>& unhandledMessage, RowId& editAgain)
{
    std::vector<const RowRefusal*> refusals;
    for (const RowRefusal& refusal : result.refusals) {
        if (refusal.deltaRow < rows.size())
            refusals.push_back(&refusal);
    }
    std::sort(refusals.begin(), refusals.end(),
              [](const RowRefusal* left, const RowRefusal* right) { return left->deltaRow < right->deltaRow; });
    // A provider past its error limit stored none of the rows: only the refused ones are
    // reconciled, the others stay in the log as they are.
    const bool stopped = maxErrors >= 0 && result.errorCount > maxErrors;
    for (std::size_t index = 0; !stopped && index < rows.size(); ++index) {
        const bool refused = std::any_of(refusals.begin(), refusals.end(),
                                         [index](const RowRefusal* refusal) { return refusal->deltaRow == index; });
        if (refused)
            continue;
        const auto found = changes.find(rows[index]);
        if (found == changes.end())
            continue;
        const bool wasDelete = found->second.kind == UpdateKind::Delete;
        changes.erase(found);
        if (wasDelete)
            purgeRow(rows[index]);
        else
            takeStoredValues(rows[index], index, result);
    }

    std::vector<RowId> corrected;
    std::vector<std::size_t> correctedDeltaRows;
    for (const RowRefusal* refusal : refusals) {
        const RowId row = rows[refusal->deltaRow];
        if (!changes.count(row))
            continue;
        if (editing())
            discardBuffer();
        const auto visible = std::find(view.begin(), view.end(), row);
        if (visible != view.end() && static_cast<int>(visible - view.begin()) != current)
            setCurrent(static_cast<int>(visible - view.begin()));
        const DeltaRow& sent = delta.rows[refusal->deltaRow];
        ReconcileError error{refusal->message, refusal->errorCode, sent.kind, delta.fields,
                             sent.oldValues, sent.newValues, refusal->currentValues};
        ReconcileAction action = ReconcileAction::Skip;
        if (q->onReconcileError)
            action = q->onReconcileError(*q, error, sent.kind);
        else if (!unhandledMessage)
            unhandledMessage = refusal->message;
        const bool handlerEdited = editing();
        // A handler that goes back to editing after a refused deletion cannot edit the
        // hidden row, and must not edit the neighbour it left current: the row comes back
        // as it was fetched (the server still has it), and the editing resumes on it.
        const bool deletionBack = handlerEdited && sent.kind == UpdateKind::Delete
                                  && (action == ReconcileAction::Skip || action == ReconcileAction::Abort);
        if (handlerEdited && action == ReconcileAction::Correct && state == DataSetState::Edit)
            commitBuffer();
        else if (handlerEdited)
            discardBuffer();
        reconcileEffect(row, deletionBack ? ReconcileAction::Cancel : action, refusal->currentValues);
        if (handlerEdited && action != ReconcileAction::Cancel && (deletionBack || changes.count(row)))
            editAgain = row;
        if (action == ReconcileAction::Correct && retryCorrected) {
            corrected.push_back(row);
            correctedDeltaRows.push_back(refusal->deltaRow);
        }
        if (action == ReconcileAction::Abort)
            break;
    }
    if (corrected.empty())
        return;
    // The corrected rows go once more; a second refusal is not sent again by this call.
    Delta retry;
    retry.fields = delta.fields;
    for (const RowId row : corrected)
        retry.rows.push_back(deltaRowOf(row, changes.at(row)));
    const ApplyResult retried = server->applyUpdates(providerName, retry, -1);
    applyRefusals(retry, corrected, retried, -1, false, unhandledMessage, editAgain);
}

int ClientDataSet::applyUpdates(int maxErrors)
{
    d->checkActive();
    checkBrowseMode();
    if (d->changes.empty() || d->applying)
        return 0;
    d->checkProvider();
    d->applying = true;
    struct ApplyingGuard {
        bool& flag;
        ~ApplyingGuard() { flag = false; }
    } guard{d->applying};

    std::vector<RowId> rows;
    Delta delta;
    delta.fields = d->columns;
    for (const auto& [row, change] : d->changesInOrder()) {
        rows.push_back(row);
        delta.rows.push_back(d->deltaRowOf(row, *change));
    }
    const ApplyResult result = d->server->applyUpdates(d->providerName, delta, maxErrors);

    const RowId keep = d->currentRow();
    std::optional<QString> unhandledMessage;
    RowId editAgain = noRow;
    d->applyRefusals(delta, rows, result, maxErrors, true, unhandledMessage, editAgain);
    d->rebuildView(editAgain != noRow ? editAgain : keep);
    d->notify(DataEvent::DataSetChange);
    if (editAgain != noRow && d->currentRow() == editAgain)
        edit();
    if (unhandledMessage)
        throw EDatabaseError(*unhandledMessage);
    return std::max(result.errorCount, static_cast<int>(result.refusals.size()));
}

void ClientDataSet::cancelUpdates()
{
    if (!d->active())
        return;
    cancel();
    const RowId keep = d->currentRow();
    for (const auto& [row, change] : d->changesInOrder()) {
        if (change->kind == UpdateKind::Insert) {
            d->purgeRow(row);
        } else {
            d->store.setRowValues(row, change->original);
            d->deleted[row] = 0;
        }
    }
    d->changes.clear();
    d->calcCache.clear();
    d->rebuildView(keep);
    d->notify(DataEvent::DataSetChange);
}

void ClientDataSet::mergeChangeLog()
{
    if (!d->active())
        return;
    checkBrowseMode();
    for (const auto& [row, change] : d->changesInOrder()) {
        if (change->kind == UpdateKind::Delete)
            d->purgeRow(row);
    }
    d->changes.clear();
}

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
    const QByteArray xml = saveToXml(withChangeLog);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1: %2").arg(fileName, file.errorString()));
}

void ClientDataSet::loadFromXml(const QByteArray& xml)
{
    XmlDataPacket packet = readXmlDataPacket(xml);
    close();
    DataPacket rows;
    rows.fields = packet.fields;
    for (const XmlRow& row : packet.rows) {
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
    return d->store.memoryBytes() + d->order.capacity() * sizeof(RowId) + d->view.capacity() * sizeof(RowId)
         + d->deleted.capacity();
}

// --- data sources ------------------------------------------------------------------

void ClientDataSet::attachDataSource(DataSource* source)
{
    if (std::find(d->sources.begin(), d->sources.end(), source) == d->sources.end())
        d->sources.push_back(source);
}

void ClientDataSet::detachDataSource(DataSource* source)
{
    d->sources.erase(std::remove(d->sources.begin(), d->sources.end(), source), d->sources.end());
}

} // namespace platform
