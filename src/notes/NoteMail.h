#pragma once
// The e-mail of a note marked "Correo": from the session user's mailbox to the alternate
// user's, with the note's topic as subject, its alert, lines and text as body and its
// attached files. The mailboxes are read through the notes form's scratch dataset; the
// transfer runs off the user-interface thread while the notes list stays frozen and the
// window painted. Every failure is shown to the user; the note stays saved either way.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;
class SClientDataSet;

namespace platform {
class ClientDataSet;
}

namespace notes {

// What the body tells of a note, each part absent when the note has none.
struct NoteMailBody {
    std::optional<QString> alertDate; // as the field shows it
    std::optional<QString> priority;  // "Alta", "Media", "Baja"
    std::optional<QString> lines[5];
    std::optional<QString> longText;
    struct File {
        QString path;
        QString description;
    };
    std::vector<File> files;
};

// The body lines in the order the suite writes them.
QStringList noteMailLines(const NoteMailBody& body);

struct NoteMailSources {
    QWidget& window;              // frozen while the message goes out; owner of the dialogs
    platform::ClientDataSet& note; // on the saved note
    platform::ClientDataSet& attachments;
    SClientDataSet& scratch;
    QString user;
    std::optional<QString> priority;
    QString formTitle;
};

// Sends the current note. A sender with neither mailbox login nor password sends
// nothing, silently.
void sendNoteMail(const NoteMailSources& sources);

} // namespace notes
