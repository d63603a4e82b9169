#pragma once
// What the units of ClientDataSet share: its private state and the few helpers more than
// one of them reads. Each unit holds one job: ClientDataSet.cpp the provider, opening and
// closing, notifications, XML packets and data sources; ClientDataSetFields.cpp the fields,
// their binding to the packet's columns and the calculated values; ClientDataSetCursor.cpp
// the visible rows, navigation, the filter, bookmarks and searching;
// ClientDataSetChangeLog.cpp editing, the change log and applying it to the provider.

#include "platform/dataset/ClientDataSet.h"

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

namespace dataset_detail {

using RowId = RowStore::RowId;
constexpr RowId noRow = 0xFFFFFFFFU;
constexpr RowId pendingRow = 0xFFFFFFFEU; // the record being inserted, before it is posted
// Calculated values of rows other than the current one are remembered for grids that
// draw the same rows again and again; past this many rows the memory is given back.
constexpr std::size_t calcCacheLimit = 4096;

enum class Category { Text, Number, Boolean, Date, Binary };

inline Category categoryOf(FieldType type)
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

} // namespace dataset_detail

struct ClientDataSet::Private {
    using RowId = dataset_detail::RowId;

    struct Change {
        UpdateKind kind = UpdateKind::Modify;
        std::vector<Variant> original; // as fetched; empty for an insert
        quint64 sequence = 0;
    };

    // Where fields read from: a stored row or the edit buffer, and the calculated values
    // of that row (computed on first use for rows read through readRecord).
    struct RowRef {
        enum class Source { None, Store, Buffer } source = Source::None;
        RowId row = dataset_detail::noRow;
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
    RowId insertBefore = dataset_detail::noRow;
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

    void fire(const Event& event);
    void fireScroll(const Event& event);

    void notify(DataEvent event, Field* field = nullptr);

    RowRef cursorRef() const;

    std::vector<Variant> computeCalc(const RowRef& base) const;

    std::vector<Variant> cachedCalc(RowId row) const;

    void recomputeCurrentCalc();

    void setCurrent(int index);

    void updateEdges();

    bool passesFilter(RowId row) const;

    // Rebuilds the visible rows from the known ones and stays on `keep` when it is
    // still visible.
    void rebuildView(RowId keep);

    RowId currentRow() const;

    void purgeRow(RowId row);

    void logChange(RowId row, UpdateKind kind, std::vector<Variant> original);

    void resetRows();

    // Makes the fields match the packet's columns: declared data fields are bound to
    // the column of their name, or the columns become fields when none are declared.
    void bindFields(const std::vector<FieldDescriptor>& packetFields);

    void loadRows(const DataPacket& packet);

    std::vector<Variant> storedRow(RowId row) const { return store.rowValues(row); }

    DataPacket packetOfVisibleRows(bool allRows) const;

    std::vector<std::pair<RowId, const Change*>> changesInOrder() const;

    DeltaRow deltaRowOf(RowId row, const Change& change) const;

    // Writes the edit buffer into the rows and the change log, and goes back to browse.
    void commitBuffer();

    void discardBuffer();

    // The fields an opening made from its packet's columns; the declared ones stay.
    void dropDynamicFields();

    void checkActive() const;
    void checkInactive() const;
    void checkCanModify() const;
    void checkProvider() const;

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

} // namespace platform
