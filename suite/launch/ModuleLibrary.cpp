/*
 * Takes a module library through its life: open() resolves the entry points, load() calls the
 * module with the launch data, and unload() must come before close(), because the function
 * pointers lead into the library. start() joins these steps and undoes them when no window
 * results.
 */
#include "launch/ModuleLibrary.h"

#include "launch/LaunchHandOver.h"

#include <QCoreApplication>
#include <QWidget>

QWidget* ModuleLibrary::start(const QString& filePath, LaunchValues& values, QString& errorText)
{
    const bool opened = open(filePath);
    const KPsListaWindowHandle handle = opened ? load(values) : 0;
    // Cleared only after load(), which passes pointers into these strings, and before the checks,
    // so the failing paths drop it too.
    values.credential.clear();
    if (!opened) {
        errorText = QStringLiteral("No se pudo cargar el módulo %1:\n%2").arg(filePath, errorText_);
        return nullptr;
    }
    // The module runs in this process on the same toolkit, so its window handle names a
    // widget of ours.
    QWidget* window = handle == 0 ? nullptr : QWidget::find(static_cast<WId>(handle));
    if (!window) {
        unload();
        close();
        errorText = handle == 0 ? QStringLiteral("El módulo no pudo iniciarse.")
                                : QStringLiteral("El módulo no entregó una ventana válida.");
    }
    return window;
}

bool ModuleLibrary::open(const QString& filePath)
{
    library_.setFileName(filePath);
    if (!library_.load()) {
        errorText_ = library_.errorString();
        return false;
    }
    loadW_ = reinterpret_cast<decltype(loadW_)>(library_.resolve("VLuLoadDllW"));
    unload_ = reinterpret_cast<decltype(unload_)>(library_.resolve("VLuUnLoadDll"));
    resize_ = reinterpret_cast<decltype(resize_)>(library_.resolve("CambiarTamano"));
    // A library lacking even one of the three is released again, so a failed open() leaves nothing
    // to close.
    if (!loadW_ || !unload_ || !resize_) {
        errorText_ = QCoreApplication::translate("ModuleLibrary",
                         "La librería %1 no es un módulo de VarseL: le faltan sus funciones de carga.")
                         .arg(filePath);
        library_.unload();
        return false;
    }
    suiteLibraryFolder_ = moduleSuiteLibraryFolder(filePath);
    return true;
}

KPsListaWindowHandle ModuleLibrary::load(const LaunchValues& values)
{
    const auto text = [](const QString& value) {
        return reinterpret_cast<const char16_t*>(value.constData());
    };
    // Has to be a named local: it lives until loadW_ has returned, and its destructor then empties
    // the parameters. A failed hand-over is only logged, since the module may still find a launch
    // mark.
    const LaunchHandOver handOver(suiteLibraryFolder_, launchParametersText(values, library_.fileName()));
    if (!handOver.handedOver())
        qWarning("the module will need a launch mark: %s", qUtf8Printable(handOver.errorText()));
    return loadW_(0, text(values.protocol), text(values.loginData0), text(values.server),
                  text(values.userCode), text(values.credential), text(values.permissions),
                  text(values.criteria), text(values.clientVersionAndDate));
}

void ModuleLibrary::resize(int height, int width)
{
    resize_(height, width);
}

void ModuleLibrary::unload()
{
    // Call this only after a successful open(); before it the pointer is null.
    unload_();
}

void ModuleLibrary::close()
{
    library_.unload();
}
