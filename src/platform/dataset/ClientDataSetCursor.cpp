/*
 * Decides which rows are visible, which one is current and how rows are found by value. The view
 * is the full row order without deleted and filtered-out rows, and the cursor is an index into it.
 * The bof and eof flags are kept apart from the index, because standing on the last row does not
 * by itself mean eof. Moves post a pending edit before they touch the cursor. Filters and searches
 * read other rows through a read scope, so the cursor stays put meanwhile, and searches compare
 * values as text keys built for the field's type.
 */
#include "platform/dataset/ClientDataSetPrivate.h"

namespace platform {

using namespace dataset_detail;

namespace {

// The text by which two values of a field's type compare equal; nothing when the value
// has no reading as that type.
std::optional<QString> comparisonKey(FieldType type, const Variant& value, bool caseInsensitive)
{
    // Null has a key of its own, so null matches null and is not taken for an empty text.
    if (value.isNull() || value.isEmpty())
        return QStringLiteral("\x01");
    try {
        switch (categoryOf(type)) {
        case Category::Text: {
            const QString text = value.toString();
            return caseInsensitive ? text.toUpper() : text;
        }
        case Category::Number:
            // Seventeen significant digits are enough to tell any two doubles apart, and an
            // integer 5 and a float 5.0 both give the key 5.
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

void ClientDataSet::Private::setCurrent(int index)
{
    current = index;
    recomputeCurrentCalc();
}

// Brings the cursor back into range after the view has changed. On a view with rows both edges
// become false, even if the cursor lands on the first or last row, since a later move sets them.
// An empty view has index -1 and both edges true.
void ClientDataSet::Private::updateEdges()
{
    if (view.empty()) {
        current = -1;
        bof = eof = true;
    } else {
        current = std::clamp(current, 0, visibleCount() - 1);
        bof = eof = false;
    }
}

bool ClientDataSet::Private::passesFilter(RowId row) const
{
    if (!filtered || !filter)
        return true;
    // The predicate gets the data set itself, so the scope points field reads at this stored row
    // without moving the cursor. While it runs the state reads as Filter, and setFieldValue()
    // refuses to write.
    RowRef ref;
    ref.source = RowRef::Source::Store;
    ref.row = row;
    ReadScope scope(*this, &ref, DataSetState::Filter);
    return filter(*q);
}

// Rebuilds the visible rows from the known ones and stays on `keep` when it is
// still visible.
void ClientDataSet::Private::rebuildView(RowId keep)
{
    // Must not run during an insert: the pending row is in the view but not in order, so it would
    // be lost. If keep is no longer visible the cursor goes to the first row; passing noRow asks
    // for that directly.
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

RowId ClientDataSet::Private::currentRow() const
{
    // During an insert this is pendingRow and not a stored id, so callers that go on to read the
    // store have to rule that state out.
    return current >= 0 && current < visibleCount() ? view[static_cast<std::size_t>(current)] : noRow;
}

// --- state and navigation ----------------------------------------------------------

DataSetState ClientDataSet::state() const { return d->innerState.value_or(d->state); }

void ClientDataSet::first()
{
    d->checkActive();
    checkBrowseMode();
    d->fireScroll(beforeScroll);
    // Both flags are taken before anything changes, so a call that finds the cursor at the top
    // with its edges already set sends no DataSetScroll.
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

// Returns the distance really moved and sets an edge only when the move falls short. In ten rows,
// moveBy(5) from index 7 goes to index 9, returns 2 and sets eof. moveBy(2) also reaches index 9
// but leaves eof false; the following next() moves 0 and sets it. This lets a loop that runs until
// eof visit the last row.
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
    // The pending row takes a place in the view but is not a record yet.
    return d->visibleCount() - (d->state == DataSetState::Insert ? 1 : 0);
}

int ClientDataSet::visibleRecordCount() const { return d->active() ? d->visibleCount() : 0; }
int ClientDataSet::currentIndex() const { return d->active() ? d->current : -1; }
quint64 ClientDataSet::fieldsVersion() const { return d->fieldsVersion; }

bool ClientDataSet::bof() const { return d->bof; }
bool ClientDataSet::eof() const { return d->eof; }
bool ClientDataSet::isEmpty() const { return d->view.empty(); }
bool ClientDataSet::modified() const { return d->modified; }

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
    // The row id identifies the record; the index is a hint that saves a search as long as the
    // view has not shifted.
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
    // The target is resolved before any scroll event, so an unknown bookmark leaves the cursor
    // where it was.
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
        // Rows are read in place; the cursor moves only once a match is found, and a failed search
        // leaves it alone.
        readRecord(index, [&] {
            for (std::size_t key = 0; key < keys.size() && match; ++key) {
                const std::optional<QString> have
                    = comparisonKey(keys[key]->dataType(), keys[key]->value(), options.caseInsensitive);
                const bool text = categoryOf(keys[key]->dataType()) == Category::Text;
                // Only text can match by prefix, and a wanted null must match whole. With both
                // options set, mar becomes MAR and finds Marta as MARTA.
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
    // The index is rebuilt when dataVersion has changed. Its version is stored one higher, so that
    // a new index with version 0 is not taken for one built at dataVersion 0.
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
        // Each part ends with a separator, so the key pairs (ab, c) and (a, bc) stay different.
        // lookup() must build its key in exactly this way.
        for (Field* field : keys)
            key += comparisonKey(field->dataType(), field->value(), false).value_or(QString()) + u'\x1f';
        // The first row in view order wins when keys repeat.
        if (!index.rows.contains(key))
            index.rows.insert(key, position);
    }
    index.version = dataVersion + 1;
    return index;
}

// Answers from the rows this data set shows, without moving its cursor or posting its edits. A
// missing row, an unconvertible key or a wrong number of keys gives null, while an unknown field
// name raises an error. One result field gives its plain value, several give an array in the order
// named.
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
    // The key values are read through the current read scope, so they belong to the row being
    // read, which need not be the cursor's.
    std::vector<Variant> keys;
    for (const QString& name : splitNames(field.keyFields()))
        keys.push_back(q->fieldByName(name).value());
    return source->lookup(field.lookupKeyFields(), keys, field.lookupResultField());
}

} // namespace platform
