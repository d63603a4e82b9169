#pragma once
// The question the toolkit's navigator and data grid ask before they delete a record.

namespace controls {

// Asks through the module's dialogs; true unless the user cancels.
bool confirmRecordDeletion();

} // namespace controls
