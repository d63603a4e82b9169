/*
 * Opens the built module library once per test process and hands its exports to the tests as a
 * table of function pointers. moduleUnderTest first starts the demo server, then names a dialog
 * log file in the environment, opens the library and resolves the exports. From then on loadWith
 * starts a form with stock launch values, and takeDialogLog returns what was logged in the
 * meantime. The library is not closed again.
 */
#include "ModuleUnderTest.h"

#include <QApplication>

#include "support/server/DemoServer.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <dlfcn.h>

#include <stdexcept>

namespace {

QString dialogLogPath()
{
    return QDir::temp().filePath(QStringLiteral("kpslista-e2e-dialogs-%1.log").arg(getpid()));
}

// Function is deduced from the member, so the exported address is cast to whatever type the member
// declares. dlsym can't check that the two agree.
template <class Function>
void resolve(void* library, const char* name, Function& target)
{
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (!target)
        throw std::runtime_error(std::string("missing export ") + name);
}

ModuleUnderTest open()
{
    QFile::remove(dialogLogPath());
    // Set before dlopen, so the module finds it however early it looks.
    qputenv("VARSEL_DIALOG_LOG", dialogLogPath().toLocal8Bit());
    void* library = dlopen(KPSLISTA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(dlerror());
    ModuleUnderTest module;
    resolve(library, "VLuLoadDll", module.load);
    resolve(library, "VLuLoadDllW", module.loadW);
    resolve(library, "VLuUnLoadDll", module.unload);
    resolve(library, "getServerGuidNet", module.guidNet);
    resolve(library, "getServerNameNet", module.nameNet);
    resolve(library, "getServerPublicT", module.publicToken);
    resolve(library, "getServerGuidNetW", module.guidNetW);
    resolve(library, "getServerNameNetW", module.nameNetW);
    resolve(library, "getServerPublicTW", module.publicTokenW);
    resolve(library, "CambiarTamano", module.resize);
    resolve(library, "CambiarTamanoW", module.resizeW);
    resolve(library, "CambiarAltura", module.resizeHeight);
    return module;
}

// Makes no copy: the pointer is good while the QString lives unchanged, which is why loadWith
// keeps its texts in named locals.
const char16_t* utf16(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.constData());
}

} // namespace

const test_support::DemoServer& demoServer()
{
    static const test_support::DemoServer server;
    return server;
}

KPsListaWindowHandle ModuleUnderTest::loadWith(const QString& permissions, const QString& criteria) const
{
    const QString protocol = QStringLiteral("DCOM");
    const QString session = QStringLiteral("sesion");
    const QString server = QStringLiteral("localhost");
    const QString user = QStringLiteral("DEMO");
    const QString secret = demoServer().credential(user);
    const QString version = QStringLiteral("1.0.0;01/12/2026");
    return loadW(0, utf16(protocol), utf16(session), utf16(server), utf16(user), utf16(secret),
                 utf16(permissions), utf16(criteria), utf16(version));
}

QStringList ModuleUnderTest::takeDialogLog() const
{
    QFile file(dialogLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    file.close();
    // Emptied, so the next call returns only lines written since this one.
    file.resize(0);
    return lines;
}

const ModuleUnderTest& moduleUnderTest()
{
    // The module's server runs on the demo database of a suite root of the test's own.
    demoServer();
    static const ModuleUnderTest module = open();
    return module;
}

QString modulePath()
{
    return QStringLiteral(KPSLISTA_MODULE_PATH);
}

QWidget* windowOf(KPsListaWindowHandle handle)
{
    return QWidget::find(static_cast<WId>(handle));
}

MessageBoxCloser::MessageBoxCloser()
{
    // Fires inside the event loop that a modal dialog runs, so a call blocked on one can return.
    // It closes whatever widget is modal at that moment, for as long as this object and its timer
    // live.
    QObject::connect(&timer_, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    timer_.start(20);
}
