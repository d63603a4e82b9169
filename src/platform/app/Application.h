#pragma once
// The module runs inside a host program's QApplication, but it was written against a
// toolkit with a global application object of its own: a title, a tag, hint and
// exception events, modal begin/end, a quit request. This is that object, one per
// loaded module. From its creation Qt's own dialog texts are Spanish, whatever the
// host's language.

#include <QCursor>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace platform {

class Application : public QObject {
    Q_OBJECT
public:
    static Application& instance();
    ~Application() override;

    QString title() const;
    void setTitle(const QString& title);
    // The module keeps the current company code here.
    int tag() const;
    void setTag(int tag);
    QString helpFile() const;
    void setHelpFile(const QString& helpFile);
    QString hint() const;
    // Calls the hint handler when the hint changes.
    void setHint(const QString& hint);
    // From then on the hint follows the mouse inside the area, as the toolkit's does: the
    // mouse entering a control with a tool tip makes that the hint, leaving it makes the
    // hint that of its nearest parent with one (empty without one). A control without a
    // tool tip leaves the hint as it is.
    void followHintsIn(QWidget* area);
    // What the status bar shows while no hint is up, in place of its default text (the
    // place a file just made was kept, say); calls the hint handler when it changes.
    QString statusNote() const;
    void setStatusNote(const QString& note);

    // The toolkit's numbered screen cursors: a form registers its own under a number, and
    // any form of the module takes it by that number. Without one, the arrow.
    void registerCursor(int number, const QCursor& cursor);
    QCursor registeredCursor(int number) const;

    // Real dialogs are parented to it; null once the form is gone.
    QWidget* mainForm() const;
    void setMainForm(QWidget* form);

    // Single-handler events, as the toolkit has them: the last assignment wins, an empty
    // function unhooks.
    void setOnHint(std::function<void()> handler);
    // F1 in any window of the module (a dialog included): the help of that control.
    void setOnHelp(std::function<void(QWidget* control)> handler);
    void requestHelp(QWidget* control);
    // An F1 shortcut on window that asks for the help of the control with the focus.
    void addHelpKey(QWidget* window);
    void setOnException(std::function<void(const std::exception_ptr&)> handler);

    // Hands the error to the exception handler; without one, or when the handler itself
    // fails, shows the error's message in an error box captioned with the title. An
    // EAbort is the toolkit's silent error: nobody hears of it.
    void handleException(std::exception_ptr error) noexcept;

    // No exception may cross the Qt event loop, so every event handler of the module runs
    // inside one of these; guardedCall tells whether the function ran to its end.
    template <class Function>
    bool guardedCall(Function&& function) noexcept
    {
        try {
            std::forward<Function>(function)();
            return true;
        } catch (...) {
            handleException(std::current_exception());
            return false;
        }
    }
    template <class Function>
    void guarded(Function&& function) noexcept
    {
        guardedCall(std::forward<Function>(function));
    }

    // Dialogs calls these around every modal dialog; the signals fire each time, also
    // for nested dialogs.
    void beginModal();
    void endModal();
    int modalLevel() const;

    void processMessages();

    // Posts a quit to the host's event loop, which serves it once control returns there.
    void requestQuit();
    bool quitRequested() const;
    void resetQuitRequest();

Q_SIGNALS:
    void modalBegin();
    void modalEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Application();

    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace platform
