#pragma once
// Printing of notes is the suite's notes library's job: the window hands it its keys and
// the statement that lists its notes. Without the library, or without its entry point,
// nothing happens.

#include <QString>

class QWidget;

namespace platform {
class ClientDataSet;
}

namespace notes {

struct NoteKeys {
    QString user;
    QString formKey;
    QString fieldKey;
    QString fieldValue;
    QString alias;
};

void printNote(QWidget* mainWindow, const platform::ClientDataSet& notesList, const NoteKeys& keys);

} // namespace notes
