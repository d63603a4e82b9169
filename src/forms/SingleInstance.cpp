// The suite's unit PBJustOne (TPBJustOne): the single-instance guard.
#include "forms/SingleInstance.h"

#include "platform/app/Application.h"

#include <QApplication>
#include <QWidget>

TPBJustOne::TPBJustOne(QObject* owner, QWidget* applicationWindow)
    : QObject(owner)
{
    setObjectName(QStringLiteral("PBJustOne1"));
    if (!applicationWindow || applicationWindow->windowTitle().isEmpty())
        return;
    const QString title = applicationWindow->windowTitle();
    const char* const windowClass = applicationWindow->metaObject()->className();
    int matching = 0;
    QWidget* other = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() != title || qstrcmp(window->metaObject()->className(), windowClass) != 0)
            continue;
        ++matching;
        if (window != applicationWindow)
            other = window;
    }
    if (matching < 3 || !other)
        return;
    if (other->isMinimized())
        other->showNormal();
    other->raise();
    other->activateWindow();
    // Ending the process at once would take the host down with it; the end is requested
    // of the host's event loop instead.
    platform::Application::instance().requestQuit();
    acted_ = true;
}
