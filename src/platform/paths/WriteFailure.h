#pragma once
// Why a file could not be written, in the user's words: the libraries that write files
// (cairo, the workbook library) only say that a write failed, in English.

#include <QString>

namespace platform {

// "no queda espacio en el disco de la carpeta …", "la carpeta … es de solo lectura" or,
// when neither explains it, "falló la escritura en la carpeta …".
QString whyNotWritten(const QString& fileName);

// Whether the folder's disk has no room left for a file of any use.
bool folderIsFull(const QString& folder);

} // namespace platform
