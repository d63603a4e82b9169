#include "platform/app/Application.h"

#include "platform/app/GuardedConnect.h"

#include "platform/app/Dialogs.h"
#include "platform/app/ToolkitTranslations.h"
#include "platform/errors/errors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <optional>

namespace platform {
namespace {

// The message the default handler shows, or none for the silent EAbort.
std::optional<QString> messageToShow(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("Error desconocido");
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const Exception& exception) {
        return exception.message();
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

const char* const kHintArea = "kpslistaHintArea";

QString toolTipOf(const QWidget& control)
{
    return control.toolTip().trimmed().isEmpty() ? QString() : control.toolTip();
}

bool insideHintArea(const QWidget* control)
{
    for (; control; control = control->parentWidget()) {
        if (control->property(kHintArea).toBool())
            return true;
    }
    return false;
}

// The tool tip of the control or of its nearest parent with one, up to the hint area.
QString hintFrom(const QWidget* control)
{
    for (; control; control = control->parentWidget()) {
        const QString hint = toolTipOf(*control);
        if (!hint.isEmpty() || control->property(kHintArea).toBool())
            return hint;
    }
    return QString();
}

} // namespace

struct Application::Private {
    QString title;
    int tag = 0;
    QString helpFile;
    QString hint;
    QString statusNote;
    QPointer<QWidget> mainForm;
    std::function<void()> onHint;
    std::function<void(QWidget*)> onHelp;
    std::function<void(const std::exception_ptr&)> onException;
    int modalLevel = 0;
    QHash<int, QCursor> cursors;
    bool quitRequested = false;
    bool followingHints = false;
    // Uninstalled with the module's application object, before the module's code goes.
    std::unique_ptr<QTranslator> toolkitTexts;
};

Application::Application() : d_(std::make_unique<Private>())
{
    d_->toolkitTexts = installSpanishToolkitTexts();
}

Application::~Application() = default;

void Application::registerCursor(int number, const QCursor& cursor)
{
    d_->cursors.insert(number, cursor);
}

QCursor Application::registeredCursor(int number) const
{
    return d_->cursors.value(number, QCursor(Qt::ArrowCursor));
}

Application& Application::instance()
{
    static Application application;
    return application;
}

QString Application::title() const { return d_->title; }
void Application::setTitle(const QString& title) { d_->title = title; }
int Application::tag() const { return d_->tag; }
void Application::setTag(int tag) { d_->tag = tag; }
QString Application::helpFile() const { return d_->helpFile; }
void Application::setHelpFile(const QString& helpFile) { d_->helpFile = helpFile; }
QString Application::hint() const { return d_->hint; }

void Application::setHint(const QString& hint)
{
    if (hint == d_->hint)
        return;
    d_->hint = hint;
    if (d_->onHint)
        d_->onHint();
}

QString Application::statusNote() const { return d_->statusNote; }

void Application::setStatusNote(const QString& note)
{
    if (note == d_->statusNote)
        return;
    d_->statusNote = note;
    if (d_->onHint)
        d_->onHint();
}

void Application::followHintsIn(QWidget* area)
{
    area->setProperty(kHintArea, true);
    // The mouse's enter and leave events reach the application's filters before the
    // control; one filter serves every area.
    if (!d_->followingHints && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        d_->followingHints = true;
    }
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    const bool enter = event->type() == QEvent::Enter;
    if (enter || event->type() == QEvent::Leave) {
        const auto* control = qobject_cast<QWidget*>(watched);
        if (control && !toolTipOf(*control).isEmpty() && insideHintArea(control))
            setHint(enter ? toolTipOf(*control) : hintFrom(control->parentWidget()));
    }
    return QObject::eventFilter(watched, event);
}

QWidget* Application::mainForm() const { return d_->mainForm; }
void Application::setMainForm(QWidget* form) { d_->mainForm = form; }

void Application::setOnHint(std::function<void()> handler) { d_->onHint = std::move(handler); }

void Application::setOnHelp(std::function<void(QWidget*)> handler) { d_->onHelp = std::move(handler); }

void Application::requestHelp(QWidget* control)
{
    if (d_->onHelp)
        guarded([&] { d_->onHelp(control); });
}

void Application::addHelpKey(QWidget* window)
{
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window);
    help->setObjectName(QStringLiteral("AtajoAyuda"));
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connectGuarded(help, &QShortcut::activated, window, [this, window] {
        QWidget* focused = QApplication::focusWidget();
        requestHelp(focused && window->isAncestorOf(focused) ? focused : window);
    });
}

void Application::setOnException(std::function<void(const std::exception_ptr&)> handler)
{
    d_->onException = std::move(handler);
}

void Application::handleException(std::exception_ptr error) noexcept
{
    try {
        std::optional<QString> message = messageToShow(error);
        if (!message)
            return;
        if (d_->onException) {
            try {
                d_->onException(error);
                return;
            } catch (...) {
                // As the toolkit does, the error that escaped the handler is the one the
                // default box shows: it tells why the error could not be reported.
                message = messageToShow(std::current_exception());
                if (!message)
                    return;
            }
        }
        try {
            Dialogs::messageBox(*message, d_->title, DialogIcon::Error, DialogButton::Ok);
        } catch (...) {
            qCritical("%s", qUtf8Printable(*message));
        }
    } catch (...) {
        // Out of memory while reporting: nothing left that could tell anybody.
    }
}

void Application::beginModal()
{
    ++d_->modalLevel;
    Q_EMIT modalBegin();
}

void Application::endModal()
{
    if (d_->modalLevel == 0) {
        qWarning("Application::endModal without beginModal");
        return;
    }
    --d_->modalLevel;
    Q_EMIT modalEnd();
}

int Application::modalLevel() const { return d_->modalLevel; }

void Application::processMessages() { QCoreApplication::processEvents(); }

void Application::requestQuit()
{
    d_->quitRequested = true;
    // Invoked by name, so that the posted call holds no code of ours: the host may unload
    // the module before its event loop gets to the quit.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, "quit", Qt::QueuedConnection);
}

bool Application::quitRequested() const { return d_->quitRequested; }
void Application::resetQuitRequest() { d_->quitRequested = false; }

} // namespace platform
