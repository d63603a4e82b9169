/*
 * Looks up PImprimirNota in VLuNota.dll at run time and calls it with the window handle, the
 * list's server connection, the keys and the list's statement.
 */
#include "notes/NotePrinting.h"

#include "VLuNota/VLuNota.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/library/SuiteLibrary.h"

#include <QWidget>

namespace notes {

void printNote(QWidget* mainWindow, const platform::ClientDataSet& notesList, const NoteKeys& keys)
{
    platform::SuiteLibrary library(QStringLiteral("VLuNota.dll"));
    if (!library.load())
        return;
    const auto print = reinterpret_cast<decltype(&PImprimirNota)>(library.symbol("PImprimirNota"));
    if (!print)
        return;
    // The pointers lead into the strings' own buffers, so the strings must outlive the print call.
    const auto text = [](const QString& value) { return reinterpret_cast<const char16_t*>(value.utf16()); };
    print(mainWindow ? static_cast<uintptr_t>(mainWindow->winId()) : 0, notesList.remoteServer().get(), text(keys.user),
          text(keys.formKey), text(keys.fieldKey), text(keys.fieldValue), text(keys.alias),
          text(notesList.commandText()));
}

} // namespace notes
