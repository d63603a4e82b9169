#pragma once
// The files attached to a note stay where the user keeps them; the note holds their paths.
// Opening one hands a regular file to the desktop's program for its kind; a folder, a
// device or a program is never opened, so that a path in a note cannot start anything.

#include <QString>

#include <optional>

namespace notes {

// The file dialog "Archivo a Adicionar", starting at the given path; none when cancelled.
std::optional<QString> chooseAttachment(const QString& startPath);
// Empty when the desktop took the file, else why it was not opened.
QString openAttachment(const QString& path);
// The error box of the attachments, titled "Notas Varsel HCM".
void attachmentError(const QString& text);

} // namespace notes
