#include "VLuError/VLuError.h"

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace {

QString fromText(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

QString kindHeading(char16_t kind)
{
    switch (kind) {
    case u'R': return QStringLiteral("Los recursos del sistema se han agotado.");
    case u'D': return QStringLiteral("Error en la base de datos.");
    case u'C': return QStringLiteral("Error de conversión de datos.");
    case u'G': return QStringLiteral("Se produjo un error del que no se recibió descripción.");
    default: return QStringLiteral("Error en la aplicación.");
    }
}

// The kind first, as the user reads it, then the error's own words; the class name is
// for whoever the user calls for help.
QString errorText(char16_t kind, const VLuErrorInfo* error)
{
    QString text = kindHeading(kind);
    if (!error)
        return text;
    const QString message = fromText(error->message).trimmed();
    if (!message.isEmpty())
        text += QStringLiteral("\r\r") + message;
    const QString className = fromText(error->className).trimmed();
    if (!className.isEmpty())
        text += QStringLiteral("\r\rClase de error: ") + className;
    return text;
}

// Puts the box over the module's form for the length of one error.
class OwnerScope {
public:
    explicit OwnerScope(uintptr_t owner)
        : previous_(platform::Application::instance().mainForm())
    {
        if (owner != 0)
            platform::Application::instance().setMainForm(QWidget::find(static_cast<WId>(owner)));
    }
    ~OwnerScope() { platform::Application::instance().setMainForm(previous_); }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    QPointer<QWidget> previous_;
};

} // namespace

extern "C" {

void PGnMostrarError(uintptr_t owner, const char16_t* title, char16_t kind,
                     const VLuErrorInfo* error, int32_t /*reserved*/)
{
    // Nothing may unwind into the module, which called us from its own error handler.
    try {
        QString caption = fromText(title).trimmed();
        if (caption.isEmpty())
            caption = QStringLiteral("VarseL");
        const OwnerScope scope(owner);
        platform::Dialogs::messageBox(errorText(kind, error), caption, platform::DialogIcon::Error,
                                      platform::DialogButton::Ok, error ? fromText(error->detail) : QString());
    } catch (const std::exception& failure) {
        qCritical("VLuError: the error could not be shown: %s", failure.what());
    } catch (...) {
        qCritical("VLuError: the error could not be shown");
    }
}

} // extern "C"
