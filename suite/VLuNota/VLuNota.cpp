#include "VLuNota/VLuNota.h"

#include "NoteReport.h"

#include "platform/app/Dialogs.h"

#include <QWidget>

#include <exception>

namespace {

QString fromText(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// The module called us from a button's click: nothing may unwind into it.
void tellUser(const QString& text) noexcept
{
    try {
        platform::Dialogs::messageBox(text, QStringLiteral("Notas Varsel HCM"), platform::DialogIcon::Error,
                                      platform::DialogButton::Ok);
    } catch (...) {
        qCritical("VLuNota: the notes could not be printed: %s", qUtf8Printable(text));
    }
}

} // namespace

extern "C" {

void PImprimirNota(uintptr_t mainWindow, platform::AppServer* connection, const char16_t* user,
                   const char16_t* formKey, const char16_t* fieldKey, const char16_t* fieldValue,
                   const char16_t* /*alias*/, const char16_t* commandText)
{
    try {
        // The preview and its file dialogs are answered as the module's own dialogs are.
        platform::Dialogs::followProgramScript();
        if (!connection)
            return;
        // The connection stays the window's: it outlives the call, and is not ours to free.
        const std::shared_ptr<platform::AppServer> server(std::shared_ptr<void>(), connection);
        // The alias, when there is one, is the field value again: the keys say it all.
        const QWidget* window = mainWindow != 0 ? QWidget::find(static_cast<WId>(mainWindow)) : nullptr;
        vlunota::previewNotes(server, {window ? window->windowTitle() : QString(), fromText(user), fromText(formKey),
                                       fromText(fieldKey), fromText(fieldValue), fromText(commandText)});
    } catch (const std::exception& failure) {
        tellUser(QString::fromUtf8(failure.what()));
    } catch (...) {
        tellUser(QStringLiteral("No se pudo imprimir la nota."));
    }
}

} // extern "C"
