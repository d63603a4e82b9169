#pragma once
// The forms were drawn with Windows' "Tahoma" and "MS Sans Serif"; with a wider face in
// their place captions wrap or lose their ends. Wine's faces of the same names keep the
// metrics, but Debian installs them outside the folders fontconfig searches, so the
// application registers them itself rather than asking every desktop to be configured.

#include <QStringList>

namespace platform {

// Registers Wine's Tahoma (regular and bold) and MS Sans Serif with the running
// application, once per process; the families are then found by their names. Answers
// the families that are available (with a warning for those that are not installed).
QStringList installDesignedFonts();

} // namespace platform
