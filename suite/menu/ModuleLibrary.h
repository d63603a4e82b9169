#pragma once
// A module library as the menu program sees it: the entry points it calls, resolved once.

#include "host/CPsLista.h"

#include <QLibrary>
#include <QString>

#include <array>

struct LaunchValues {
    QString protocol;
    QString loginData0;
    QString server;
    QString userCode;
    QString credential; // the user's secret, sent as the sixth argument
    QString permissions;
    QString criteria;
    QString clientVersionAndDate;
};

class ModuleLibrary {
public:
    // Loads the library file and resolves every entry point the menu uses; errorText()
    // says what failed.
    bool open(const QString& filePath);
    QString errorText() const { return errorText_; }

    // The module's load call, with the launch data handed over through the parameter
    // library while it runs.
    KPsListaWindowHandle load(const LaunchValues& values);
    void resize(int height, int width);
    void unload();
    void close();

private:
    QLibrary library_;
    QString suiteLibraryFolder_;
    QString errorText_;
    decltype(&VLuLoadDllW) loadW_ = nullptr;
    decltype(&VLuUnLoadDll) unload_ = nullptr;
    decltype(&CambiarTamano) resize_ = nullptr;
};
