#pragma once
// A client dataset: rows fetched from a named provider of the application server (or
// loaded from an XML data packet), browsed and edited locally, with every change kept
// in a change log until it is applied back to the provider.
//
// Events are std::function members, called with the dataset. Scroll events and the
// notifications of data sources stay silent while controls are disabled; calculated
// fields are computed for every row the dataset moves to or reads all the same, so
// that a walk with disabled controls still sees each row's own calculated values.

#include "platform/com/AppServer.h"
#include "platform/com/DataPacket.h"
#include "platform/com/RowSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Params.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class DataSource;

enum class DataSetState {
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields, // while onCalcFields runs for a row
    Filter,     // while the filter predicate runs for a row
};

// What a data source hears from its dataset.
enum class DataEvent {
    FieldChange,    // a field of the current record got a new value
    RecordChange,   // the current record changed as a whole
    DataSetChange,  // rows were added, removed or reloaded
    DataSetScroll,  // the current record moved
    LayoutChange,   // fields were moved, shown, hidden or relabelled
    UpdateRecord,   // controls must write their pending edits into the record
    UpdateState,    // the dataset's state changed (open, close, edit, insert, browse)
};

enum class ReconcileAction {
    Skip,    // leave the change in the log, go on with the next refused row
    Abort,   // stop reconciling; this and the remaining refused rows stay in the log
    Merge,   // take the server's current values under the user's changes; drop the change
    Correct, // keep the values as the handler left them and send the row again
    Cancel,  // undo the change of this row
    Refresh, // undo the change and reload the row with the server's current values
};

// A row the provider refused, as the reconcile handler sees it. Values are in packet
// column order: oldValues as the row was fetched (empty for an insert), newValues as
// sent (Empty for columns a modification did not change; empty for a delete) and
// currentValues as the row stands in the database now (empty when it is gone).
struct ReconcileError {
    QString message;
    int errorCode = 0;
    UpdateKind kind = UpdateKind::Modify;
    std::vector<FieldDescriptor> fields;
    std::vector<Variant> oldValues;
    std::vector<Variant> newValues;
    std::vector<Variant> currentValues;
};

enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

// A saved position. It stays valid while its row exists and passes the filter.
struct Bookmark {
    quint32 row = 0xFFFFFFFFU;
    int hint = -1;
    bool isNull() const { return row == 0xFFFFFFFFU; }
    friend bool operator==(const Bookmark& left, const Bookmark& right) { return left.row == right.row; }
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text fields match when they start with the value searched
};

class ClientDataSet : public QObject, public RowSource {
    Q_OBJECT

public:
    using Event = std::function<void(ClientDataSet&)>;
    using ReconcileHandler = std::function<ReconcileAction(ClientDataSet&, const ReconcileError&, UpdateKind)>;

    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // Provider connection.
    void setRemoteServer(std::shared_ptr<AppServer> server);
    const std::shared_ptr<AppServer>& remoteServer() const;
    const QString& providerName() const;
    void setProviderName(const QString& name);
    const QString& commandText() const;
    // Closes the dataset and rebuilds the params from the text's ":NAME" occurrences.
    virtual void setCommandText(const QString& text);
    Params& params();
    const Params& params() const;
    Parameter& paramByName(const QString& name);

    bool readOnly() const;
    void setReadOnly(bool readOnly);
    bool canModify() const;
    // Whether posts and deletes are written to the change log (true by default).
    bool logChanges() const;
    void setLogChanges(bool logChanges);

    // Opening asks the provider for its rows (AppServer::getRecords).
    void open();
    void close();
    bool active() const;
    void setActive(bool active);
    // Runs the command text with the params as a statement without rows; the result is
    // the count of rows it changed.
    int execute();
    // Fetches the rows again and stays on the same record number. Refused while the
    // change log holds changes.
    void refresh();
    // Opens an empty dataset whose columns are the declared data fields.
    void createDataSet();
    // Opens the dataset on the given rows, without a provider.
    void setData(const DataPacket& packet);
    // The current rows (changes included, deleted rows left out).
    DataPacket data() const;

    // Fields. Persistent fields are declared while the dataset is closed; opening then
    // binds each data field to the packet column of its name. Without declared fields
    // the packet's columns become the fields, until the dataset closes.
    Field& addField(const QString& name, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
    Field& addLookupField(const QString& name, FieldType type, int size, ClientDataSet* lookupDataSet,
                          const QString& keyFields, const QString& lookupKeyFields, const QString& lookupResultField);
    void clearFields();
    int fieldCount() const;
    Field* field(int index) const;
    std::vector<Field*> fields() const;
    QStringList fieldNames() const;
    Field* findField(const QString& name) const;
    // Raises EDatabaseError "<dataset>: Campo '<name>' no encontrado".
    Field& fieldByName(const QString& name) const;
    // Changes whenever fields are created, destroyed or moved, so that a holder of
    // field pointers knows when to fetch them again.
    quint64 fieldsVersion() const;

    // Rows as the report engine reads them: a column is a field, a move is first()/next()
    // with their scroll events, a cell prints the field's displayed text (a memo its text).
    bool rowsOpen() const override;
    void firstRow() override;
    void nextRow() override;
    bool pastLastRow() const override;
    Column column(const QString& name) const override;
    quint64 columnsVersion() const override;
    Variant cellValue(Column column) const override;
    QString cellText(Column column) const override;
    QByteArray cellBytes(Column column) const override;

    // State and navigation.
    DataSetState state() const;
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    // 1-based; -1 when there is no record number (closed, empty, a record being inserted).
    int recNo() const;
    void setRecNo(int recNo);
    int recordCount() const;
    // The rows a grid shows: the record being inserted counts; and which of them is
    // current (0-based, -1 when none).
    int visibleRecordCount() const;
    int currentIndex() const;
    bool bof() const;
    bool eof() const;
    bool isEmpty() const;
    // Whether the record being edited got a new value.
    bool modified() const;

    // Editing.
    void append();
    void insert();
    void edit();
    virtual void post();
    void cancel();
    void deleteRecord();
    // Posts a pending edit; nothing in browse state.
    void checkBrowseMode();
    UpdateStatus updateStatus() const;

    // Controls. Nested: every disable needs its enable.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // Filter: while filtered, only rows for which the predicate holds are visible.
    void setFilter(std::function<bool(ClientDataSet&)> predicate);
    bool filtered() const;
    void setFiltered(bool filtered);

    // Bookmarks and searching.
    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark& bookmark) const;
    void gotoBookmark(const Bookmark& bookmark);
    // Moves to the first visible row whose fields (names separated by ';') hold the
    // values; false, without moving, when there is none.
    bool locate(const QString& fieldNames, const std::vector<Variant>& values, LocateOptions options = {});
    // The result fields of the first matching row, without moving; NULL when none
    // matches or the dataset is closed. Several result fields give a variant array.
    Variant lookup(const QString& keyFields, const std::vector<Variant>& keyValues, const QString& resultFields) const;

    // Runs reader with the fields reading visible record `index` (0-based) instead of
    // the current one: no events, no move. Grids and exporters read rows this way.
    void readRecord(int index, const std::function<void()>& reader) const;
    // Forgets the calculated values computed so far and computes the current row again.
    void refreshCalcFields();

    // Change log.
    int changeCount() const;
    // The change log as the provider receives it.
    Delta delta() const;
    // Sends the change log to the provider; refused rows go through onReconcileError.
    // Returns the number of rows the provider refused.
    virtual int applyUpdates(int maxErrors);
    void cancelUpdates();
    void mergeChangeLog();

    // XML data packets.
    QByteArray saveToXml(bool withChangeLog = true);
    void saveToFile(const QString& fileName, bool withChangeLog = true);
    void loadFromXml(const QByteArray& xml);
    void loadFromFile(const QString& fileName);

    // Bytes the rows take in memory.
    std::size_t rowMemoryBytes() const;

    // Events.
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeScroll, afterScroll;
    Event beforeInsert, afterInsert, onNewRecord;
    Event beforeEdit, afterEdit;
    Event beforePost, afterPost;
    Event beforeCancel, afterCancel;
    Event beforeDelete, afterDelete;
    Event onCalcFields;
    // Without a handler every refused row is skipped and applyUpdates raises
    // EDatabaseError with the first refusal's message.
    ReconcileHandler onReconcileError;

protected:
    // The error the dataset raises: EDatabaseError with "<name>: " in front.
    [[noreturn]] void databaseError(const QString& message) const;
    // Removes the current row and logs the deletion; deleteRecord runs it between the
    // before and after events.
    virtual void internalDelete();

private:
    friend class Field;
    friend class DataSource;
    struct Private;

    void startNewRecord();
    Variant fieldValue(const Field& field) const;
    void setFieldValue(Field& field, const Variant& value);
    int fieldIndex(const Field* field) const;
    void moveField(Field* field, int index);
    void fieldLayoutChanged();
    void attachDataSource(DataSource* source);
    void detachDataSource(DataSource* source);

    std::unique_ptr<Private> d;
};

} // namespace platform
