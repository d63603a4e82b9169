#pragma once
// The toolkit's standard dialog for a row the provider refused: the error, the kind of
// update, the row's fields with their modified, conflicting and original values, and the
// choice of what to do with the change. It runs through Dialogs::exec with the object name
// "ReconcileErrorDialog"; its controls are named "UpdateKind", "ErrorMessage",
// "FieldValues", "ActionSkip", "ActionAbort", "ActionMerge", "ActionCorrect",
// "ActionCancel", "ActionRefresh", "OkButton" and "CancelButton".

#include "platform/dataset/ClientDataSet.h"

namespace platform {

// The action chosen; Abort when the dialog is dismissed.
ReconcileAction handleReconcileError(ClientDataSet& dataSet, UpdateKind updateKind, const ReconcileError& error);

} // namespace platform
