/*
 * Lets the user pick a file for a note and later passes it to the desktop, reporting a refusal as
 * text for the caller to show rather than showing it here.
 */
#include "notes/NoteAttachments.h"

#include "platform/app/Dialogs.h"
#include "platform/shell/DesktopOpener.h"

#include <QFileInfo>

namespace notes {

std::optional<QString> chooseAttachment(const QString& startPath)
{
    platform::FileDialogRequest request;
    request.title = QStringLiteral("Archivo a Adicionar");
    request.fileName = startPath;
    // For "/docs/a.pdf" the dialog starts in "/docs"; an empty path leaves the directory unset.
    request.directory = startPath.isEmpty() ? QString() : QFileInfo(startPath).absolutePath();
    return platform::Dialogs::openFileName(request);
}

QString openAttachment(const QString& path)
{
    const QFileInfo file(path);
    // Checked first because the canonical path of a missing file is empty, which would lose the
    // proper message.
    if (!file.exists())
        return QStringLiteral("el archivo %1 no existe.").arg(path);
    // A link is judged by what it points to.
    const QFileInfo target(file.canonicalFilePath());
    if (!target.isFile())
        return QStringLiteral("%1 no es un archivo.").arg(path);
    // The execute permission decides, not the extension, so a document carrying that permission is
    // refused too.
    if (target.isExecutable())
        return QStringLiteral("%1 es un programa; las notas no ejecutan programas.").arg(path);
    if (!platform::shell::openWithDesktop(target.absoluteFilePath()))
        return QStringLiteral("ningún programa del escritorio abrió %1.").arg(path);
    return QString();
}

void attachmentError(const QString& text)
{
    platform::Dialogs::messageBox(text, QStringLiteral("Notas Varsel HCM"), platform::DialogIcon::Error,
                                  platform::DialogButton::Ok);
}

} // namespace notes
