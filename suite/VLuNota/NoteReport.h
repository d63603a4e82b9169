#pragma once
// The notes a notes window lists, printed with the library's own template in the report
// engine's preview, from which the user prints them or saves them as a PDF.

#include <QString>

#include <memory>

namespace platform {
class AppServer;
}

namespace vlunota {

// What the window hands over: its keys and the statement that lists its notes.
struct NotesRequest {
    // The caption of the window that asks: the form's title, which its user knows the
    // form by (the form key is the program's name for it). Empty when there is none.
    QString windowTitle;
    QString user;
    QString formKey;
    QString fieldKey;
    QString fieldValue;
    QString commandText;
};

// Reads the notes the statement selects, with its parameters answered from the keys as
// the window answers them, and shows them in the modal preview. Raises when the server
// refuses a query or the statement asks for a value the keys do not give (a note's
// number).
void previewNotes(const std::shared_ptr<platform::AppServer>& server, const NotesRequest& request);

// The preview's caption and the heading of every page: the window's title, else the form
// key, then the field key and value when there are some.
QString notesTitle(const NotesRequest& request);

} // namespace vlunota
