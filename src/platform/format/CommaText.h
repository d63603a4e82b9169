#pragma once
// The toolkit's comma text: items separated by commas (or blanks); an item that is empty
// or holds blanks, commas or double quotes is written in double quotes, inner quotes
// doubled.

#include <QString>
#include <QStringList>

namespace platform {

QString toCommaText(const QStringList& items);

// Reads it back as the toolkit does: blanks and control characters separate items too; a
// quoted item ends at its closing quote, and what follows it up to the next separator
// starts another item; a comma at the very end adds an empty item.
QStringList fromCommaText(const QString& text);

} // namespace platform
