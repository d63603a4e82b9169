#pragma once
// A module library as the suite's programs see it: the entry points they call, resolved once.

#include "host/EntryPoints.h"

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

class QWidget;

class ModuleLibrary {
public:
    // Opens the library and calls its load: the module's window, or null with the reason
    // in errorText, and then nothing stays loaded. The credential is cleared either way:
    // the module keeps what it needs, the program does not hold on to the secret.
    QWidget* start(const QString& filePath, LaunchValues& values, QString& errorText);

    // Loads the library file and resolves every entry point the programs use; errorText()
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
