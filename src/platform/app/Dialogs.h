#pragma once
// Every modal interaction of the module goes through this one service: the modal
// begin/end events fire in one place, and a test or an unattended run can answer
// instead of a person.

#include <QDialog>
#include <QFlags>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

enum class DialogIcon { None, Error, Warning, Information, Question };

enum class DialogButton { Ok = 1, Cancel = 2, Yes = 4, No = 8, Abort = 16, Retry = 32, Ignore = 64, All = 128 };
Q_DECLARE_FLAGS(DialogButtons, DialogButton)

enum class ModalResult { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7, All = 8 };

struct FileDialogRequest {
    QString title;
    QString directory;
    QString fileName;
    // Toolkit style: description and patterns alternate, "Texto (*.txt)|*.txt|Todos|*.*".
    QString filter;
    QString defaultExtension;
};

enum class DialogKind { MessageBox, FileSave, FileOpen, Exec };

// "MessageBox", "FileSave", "FileOpen", "Exec".
QString dialogKindName(DialogKind kind);

struct DialogRequest {
    DialogKind kind = DialogKind::MessageBox;
    // As shown: an empty message box caption already replaced by the application title.
    QString caption;
    // As the module wrote it; CR line breaks become line breaks only on screen.
    QString text;
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons;
    // Message boxes: what the user may open below the text; empty for none.
    QString detail;
    int helpContext = 0;
    FileDialogRequest fileDialog;
    // Exec only: the dialog, so that a script can fill its controls before it answers.
    QString objectName;
    QPointer<QDialog> dialog;
};

struct DialogAnswer {
    ModalResult result = ModalResult::None;
    // None: the file dialog was cancelled.
    std::optional<QString> fileName;
    int execResult = QDialog::Rejected;
};

class DialogScript {
public:
    virtual ~DialogScript() = default;
    virtual DialogAnswer answer(const DialogRequest& request) = 0;

    // What a person pressing Enter gets: Ok, else Yes, else the first button (in the
    // toolkit's order Yes, No, Ok, Cancel, Abort, Retry, Ignore, All); file dialogs are
    // cancelled and other dialogs rejected.
    static DialogAnswer defaultAnswer(const DialogRequest& request);
};

class Dialogs {
public:
    Dialogs() = delete;

    // Windows style: an empty caption means the application title; no buttons means Ok.
    static ModalResult messageBox(const QString& text, const QString& caption, DialogIcon icon,
                                  DialogButtons buttons, const QString& detail = QString());
    // Information, Ok, captioned with the application title.
    static void showMessage(const QString& text);
    // Captioned by type: "Error", "Advertencia", "Información", "Confirmación"; no type
    // means the application title.
    static ModalResult messageDlg(const QString& text, DialogIcon type, DialogButtons buttons,
                                  int helpContext = 0);

    static std::optional<QString> saveFileName(const FileDialogRequest& request);
    static std::optional<QString> openFileName(const FileDialogRequest& request);

    // Runs any other dialog modally; a scripted dialog ends with done(result), as a real one.
    static int exec(QDialog& dialog);

    // nullptr shows real dialogs again, unless VARSEL_DIALOG_LOG names an unattended log.
    static void setScript(DialogScript* script);
    static DialogScript* script();
    // For a suite library, which links its own copy of this service: from now on its
    // dialogs are answered by the script the program set, when there is one, as the
    // program's own dialogs are.
    static void followProgramScript();

    // "Desc|*.a;*.b|Desc2|*.c" → {"Desc (*.a *.b)", "Desc2 (*.c)"}; "*.*" means every file.
    static QStringList qtNameFilters(const QString& toolkitFilter);
};

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::DialogButtons)
