/*
 * Keeps a dataset's command text and its list of SQL lines equal, and sends posted or deleted rows
 * on to the server. A change on either side is passed to the other, and comparing the texts is
 * what ends the exchange. Post and delete both finish in applyAutomatically, after the inherited
 * step has changed the local data.
 */
#include "data/SClientDataSet.h"

#include "platform/dataset/ReconcileErrorDialog.h"
#include "platform/errors/errors.h"

using platform::ReconcileAction;
using platform::UpdateKind;

SClientDataSet::SClientDataSet(QObject* parent)
    : platform::ClientDataSet(parent)
{
    onReconcileError = &SClientDataSet::DorvanReconcileError;
    FSQL.onChange = [this] { setCommandText(FSQL.text()); };
}

void SClientDataSet::SetSQL(const QStringList& lines)
{
    // The same SQL leaves an open dataset open; only a real change closes it.
    if (LineList::textOf(lines) == FSQL.text())
        return;
    close();
    FSQL.setLines(lines);
    if (commandText() != FSQL.text())
        setCommandText(FSQL.text());
}

void SClientDataSet::setCommandText(const QString& text)
{
    // The inherited setter closes the dataset. Giving the list a different text brings
    // the list's own text (every line ended) back here through its change notification.
    platform::ClientDataSet::setCommandText(text);
    // "select 1" becomes one line whose text is "select 1\r\n". The notification sets that as the
    // command text, and the second pass finds both equal and stops.
    if (FSQL.text() != text)
        FSQL.setText(text);
}

void SClientDataSet::loaded()
{
    // An empty command text must not wipe lines that were loaded through the SQL property.
    if (!commandText().isEmpty() && commandText() != FSQL.text())
        FSQL.setText(commandText());
}

void SClientDataSet::post()
{
    platform::ClientDataSet::post();
    applyAutomatically();
}

void SClientDataSet::internalDelete()
{
    platform::ClientDataSet::internalDelete();
    applyAutomatically();
}

void SClientDataSet::applyAutomatically()
{
    if (!FAutoApply)
        return;
    if (changeCount() > 0) {
        try {
            applyUpdates(-1);
        } catch (const platform::Exception& error) {
            // The object name tells which dataset failed, and the rethrow skips afterAutoApply.
            throw platform::Exception(objectName() + QStringLiteral(": ") + error.message());
        }
    }
    if (afterAutoApply)
        afterAutoApply(*this);
}

ReconcileAction SClientDataSet::VarselReconcileError(platform::ClientDataSet&, const platform::ReconcileError& error,
                                                     UpdateKind)
{
    throw platform::EDatabaseError(error.message);
}

ReconcileAction SClientDataSet::DorvanReconcileError(platform::ClientDataSet& dataSet,
                                                     const platform::ReconcileError& error, UpdateKind updateKind)
{
    const ReconcileAction action = platform::handleReconcileError(dataSet, updateKind, error);
    if (action != ReconcileAction::Cancel)
        dataSet.edit();
    return action;
}
