#pragma once
// How a suite program tells a module that the suite started it: for the length of the
// module's load call it leaves the launch data in the parameter library ("VLuParams.dll"),
// which the module reads, and empties, during its launch check. A module started so needs
// no launch mark in the registry.

#include "platform/library/SuiteLibrary.h"
#include "VLuParams/VLuParams.h"

#include <QString>

struct LaunchValues;

// The folder the module loads its suite libraries from: the suite library path when one
// is configured, else the module's own folder. The program must load the very same file,
// or the module would read a parameter library of its own, with nothing in it.
QString moduleSuiteLibraryFolder(const QString& modulePath);

// The launch data as the module reads it: one "name=value" line each for the module's
// file, the user, the server and the protocol. Never the user's credential.
QString launchParametersText(const LaunchValues& values, const QString& modulePath);

class LaunchHandOver {
public:
    // Loads the parameter library from the folder and leaves the text there.
    LaunchHandOver(const QString& libraryFolder, const QString& text);
    // Empties the parameters, so that the data serve this one launch, and releases the
    // library.
    ~LaunchHandOver();
    LaunchHandOver(const LaunchHandOver&) = delete;
    LaunchHandOver& operator=(const LaunchHandOver&) = delete;

    // False when the library could not be loaded or is not the parameter library; the
    // module then needs a launch mark, and errorText() says what failed.
    bool handedOver() const { return setParams_ != nullptr; }
    QString errorText() const { return errorText_; }

private:
    platform::SuiteLibrary library_;
    decltype(&SetParams) setParams_ = nullptr;
    QString errorText_;
};
