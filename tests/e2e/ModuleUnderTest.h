#pragma once
// The built module, opened once per test program as the menu program opens it, with its
// dialogs running unattended into a log the tests read.

#include "host/EntryPoints.h"

#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

struct ModuleUnderTest {
    decltype(&VLuLoadDll) load = nullptr;
    decltype(&VLuLoadDllW) loadW = nullptr;
    decltype(&VLuUnLoadDll) unload = nullptr;
    decltype(&getServerGuidNet) guidNet = nullptr;
    decltype(&getServerNameNet) nameNet = nullptr;
    decltype(&getServerPublicT) publicToken = nullptr;
    decltype(&getServerGuidNetW) guidNetW = nullptr;
    decltype(&getServerNameNetW) nameNetW = nullptr;
    decltype(&getServerPublicTW) publicTokenW = nullptr;
    decltype(&CambiarTamano) resize = nullptr;
    decltype(&CambiarTamanoW) resizeW = nullptr;
    decltype(&CambiarAltura) resizeHeight = nullptr;

    // Loads with a valid set of launch arguments; `permissions` and `criteria` vary.
    KPsListaWindowHandle loadWith(const QString& permissions = QStringLiteral("1CSSSSS"),
                                  const QString& criteria = QString()) const;

    // The lines the module's dialogs wrote since the last call.
    QStringList takeDialogLog() const;
};

const ModuleUnderTest& moduleUnderTest();
namespace test_support {
class DemoServer;
}
// The suite root, demo database and in-process server the module under test runs on.
const test_support::DemoServer& demoServer();
QString modulePath();
QWidget* windowOf(KPsListaWindowHandle handle);

// While it lives, closes the menu's message box as soon as it appears: a module that fails
// to start reports through its unattended log, and the box would wait for a person.
class MessageBoxCloser {
public:
    MessageBoxCloser();

private:
    QTimer timer_;
};
