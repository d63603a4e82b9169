/*
 * Turns edits into logged row changes and settles those changes with a server. An edit stays in a
 * buffer until it is posted; posting writes the store and, with logging on, records the row once
 * with the values it had before its first pending change. The log, read in sequence order, becomes
 * the delta that is sent, and the reply clears, keeps or undoes entries row by row. Row ids tie
 * together the store, the deleted flags, the log, the full order and the filtered view. The cursor
 * is an index into the view, so code that removes view entries must also put the cursor right.
 */
#include "platform/dataset/ClientDataSetPrivate.h"

namespace platform {

using namespace dataset_detail;

// Takes the row out of the order, the view and the calculated cache, but only flags it in the
// deleted vector, which is indexed by row id and must not shift. The change log is not touched, so
// callers may purge while they walk pointers into it.
void ClientDataSet::Private::purgeRow(RowId row)
{
    order.erase(std::remove(order.begin(), order.end(), row), order.end());
    deleted[row] = 1;
    calcCache.erase(row);
    const auto inView = std::find(view.begin(), view.end(), row);
    if (inView != view.end()) {
        const int index = static_cast<int>(inView - view.begin());
        view.erase(inView);
        // Removing an entry before the cursor shifts the current row: with current 3 and index 1,
        // current becomes 2. When the purged row is the current one the index stays, and the
        // caller has to bring it back into range.
        if (current > index)
            --current;
    }
    ++dataVersion;
}

void ClientDataSet::Private::logChange(RowId row, UpdateKind kind, std::vector<Variant> original)
{
    changes[row] = Change{kind, std::move(original), nextSequence++};
}

// The returned pointers lead into the change map itself, so they hold only while those entries
// stay in it. Sorting by sequence restores the order in which the rows were logged.
std::vector<std::pair<RowId, const ClientDataSet::Private::Change*>> ClientDataSet::Private::changesInOrder() const
{
    std::vector<std::pair<RowId, const Change*>> list;
    list.reserve(changes.size());
    for (const auto& [row, change] : changes)
        list.emplace_back(row, &change);
    std::sort(list.begin(), list.end(),
              [](const auto& left, const auto& right) { return left.second->sequence < right.second->sequence; });
    return list;
}

DeltaRow ClientDataSet::Private::deltaRowOf(RowId row, const Change& change) const
{
    DeltaRow deltaRow;
    deltaRow.kind = change.kind;
    switch (change.kind) {
    case UpdateKind::Modify: {
        deltaRow.oldValues = change.original;
        for (std::size_t column = 0; column < columns.size(); ++column) {
            // A column equal to its original is sent as a default Variant, the mark for unchanged.
            // With originals {7, Ana} and stored values {7, Eva} the new values are {Variant(),
            // Eva}. A column the user cleared goes as null, which is a different thing.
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
void ClientDataSet::Private::commitBuffer()
{
    RowId row = noRow;
    if (state == DataSetState::Insert) {
        row = store.appendRow();
        store.setRowValues(row, buffer);
        deleted.push_back(0);
        // insertBefore is a row id and not a view index, because order also holds rows the filter
        // hides. With noRow the search ends at order.end() and the new row goes last.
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
        // Only the first change logs the originals. A later edit of a modified row must not
        // replace them, or the values from before the first edit would be lost, and an edit of a
        // newly inserted row stays part of its Insert.
        if (changed && logChanges && !changes.count(row))
            logChange(row, UpdateKind::Modify, std::move(original));
    }
    state = DataSetState::Browse;
    buffer.clear();
    modified = false;
    insertBefore = noRow;
    // The cached calculated values go before the filter runs, since a filter that reads a
    // calculated field would otherwise judge the row by its old values.
    calcCache.erase(row);
    ++dataVersion;
    if (!passesFilter(row)) {
        view.erase(view.begin() + current);
        updateEdges();
    }
    recomputeCurrentCalc();
}

// Nothing has reached the store yet, so dropping the buffer undoes an edit. A pending insert also
// has a placeholder in the view, and once that is gone the index may need to step back, to -1 if
// no row is left.
void ClientDataSet::Private::discardBuffer()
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
    // Expects the caller to have put pendingRow in the view, made it current and set insertBefore.
    // The state becomes Insert before any handler runs, so that calculated fields read the buffer
    // and onNewRecord can assign defaults. If a handler throws, the placeholder has to leave the
    // view again.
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

// Places the pending row in front of the current one: with view {4, 9} and current 1, insertBefore
// becomes 9 and the view {4, pendingRow, 9}. checkBrowseMode() comes first because posting an
// earlier edit can change both view and cursor.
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
    // UpdateRecord goes out while the buffer is still open, so values that listeners or beforePost
    // write now are covered by the required check and the commit.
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

// Expects a current stored row and a closed buffer. The log decides what happens: an unsent insert
// vanishes with its entry, a modified row's entry becomes a Delete with the same originals and
// sequence, an unlogged row gets a Delete entry, and with logging off the row is purged. Rows with
// a Delete entry stay in order, flagged as deleted, so that a cancelled deletion can show them
// again.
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

// Posts a pending edit instead of dropping it, so methods that start with this call can fail on a
// required field before they have moved anything.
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

// Applies one decision to one logged row. Skip, Abort and Correct leave row and entry alone; the
// others drop the entry and settle the row. The view is not rebuilt here, so a row whose deleted
// flag is cleared shows only after rebuildView().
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
            // Columns the user changed keep the local value, the rest come from the server:
            // originals {1, A, 10}, local {1, B, 10} and server {1, A, 12} merge to {1, B, 12}.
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

// rows[i] is the local id behind delta.rows[i], and refusals point into both by that index.
// Accepted rows are settled first, then the refused ones are put to onReconcileError in delta
// order. With maxErrors 0 and one error no row counts as accepted; a negative maxErrors sets no
// limit. The caller gets its results through unhandledMessage and editAgain.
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
        // Edits a handler leaves open are kept only for Correct. The refused row already has a log
        // entry, so commitBuffer() writes the values without logging it anew.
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
        // Abort ends the loop but not the retry: rows corrected before it are still sent.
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
    // The limit of -1 keeps the retry from being treated as stopped, and passing false for
    // retryCorrected holds the recursion to this one level.
    const ApplyResult retried = server->applyUpdates(providerName, retry, -1);
    applyRefusals(retry, corrected, retried, -1, false, unhandledMessage, editAgain);
}

// Posts a pending edit, sends the whole log and works in the reply. The view is rebuilt, listeners
// are told and editing resumes before an unhandled message is thrown, so a caller that catches it
// finds the reply already applied.
int ClientDataSet::applyUpdates(int maxErrors)
{
    d->checkActive();
    checkBrowseMode();
    if (d->changes.empty() || d->applying)
        return 0;
    d->checkProvider();
    d->applying = true;
    // Clears the flag on every way out, exceptions included; otherwise one failed call would make
    // all later ones return 0.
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
    // Counts the first send: a row that was corrected and then accepted on the retry is still in
    // the number.
    return std::max(result.errorCount, static_cast<int>(result.refusals.size()));
}

// Returns logged rows to their originals and removes inserted ones. purgeRow() leaves the change
// map alone, so the pointers stay good during the loop and the map is emptied only afterwards.
// Deleted rows are still in order, so rebuildView() can bring them back.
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

// Makes the present contents the new baseline without contacting a server. Inserted and modified
// values are already in the store, so only deletions need work, and those rows had left the view
// before.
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

} // namespace platform
