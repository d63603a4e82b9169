#pragma once
// Windows-1252, the code page the suite's Western installations write their text files in:
// the programs that read those files take one byte for each character and no byte-order
// mark.

#include <QByteArray>
#include <QStringView>

namespace platform {

// Where the first character that Windows-1252 cannot hold begins in text (a pair of
// surrogates counts as one character); -1 when it holds them all.
qsizetype firstOutsideWindows1252(QStringView text);

// The text in Windows-1252; each character it cannot hold becomes "?".
QByteArray toWindows1252(QStringView text);

} // namespace platform
