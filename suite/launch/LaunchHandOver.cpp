/*
 * Tells a module what it was started with: one function writes the launch data as text, and an
 * object passes that text to SetParams in its constructor and an empty text in its destructor, so
 * the object must outlive the module's load call.
 */
#include "launch/LaunchHandOver.h"

#include "launch/ModuleLibrary.h"
#include "platform/paths/SuitePaths.h"

#include <QFileInfo>

QString moduleSuiteLibraryFolder(const QString& modulePath)
{
    if (!qEnvironmentVariableIsEmpty("VARSEL_LIB_PATH"))
        return platform::suiteLibraryPath();
    return QFileInfo(modulePath).absolutePath();
}

QString launchParametersText(const LaunchValues& values, const QString& modulePath)
{
    // One arg() call fills all four places in a single pass, so a user code holding "%3" stays as
    // it is.
    return QStringLiteral("Modulo=%1\nUsuario=%2\nServidor=%3\nProtocolo=%4")
        .arg(QFileInfo(modulePath).fileName(), values.userCode, values.server, values.protocol);
}

LaunchHandOver::LaunchHandOver(const QString& libraryFolder, const QString& text)
    : library_(libraryFolder + QStringLiteral("/VLuParams.dll"))
{
    if (!library_.load()) {
        errorText_ = library_.errorString();
        return;
    }
    setParams_ = reinterpret_cast<decltype(setParams_)>(library_.symbol("SetParams"));
    if (!setParams_) {
        errorText_ = QStringLiteral("La librería %1 no tiene la función SetParams.").arg(library_.fileName());
        return;
    }
    setParams_(reinterpret_cast<const char16_t*>(text.utf16()));
}

LaunchHandOver::~LaunchHandOver()
{
    if (setParams_)
        setParams_(u"");
}
