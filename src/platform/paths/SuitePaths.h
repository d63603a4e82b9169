#pragma once
// The suite names its files by fixed Windows paths under "c:\Varsel", in whatever case
// each programmer typed them, and Windows forgives that. Here the suite root is a Linux
// folder, and every suite path is matched against the disk without regard to case.

#include <QString>

namespace platform {

// The folder that stands for "c:\Varsel": $VARSEL_ROOT when set and not empty, else
// ~/.local/share/varsel. Absolute, without a trailing slash; read anew at every call.
QString suiteRoot();

// True for "<drive letter>:\Varsel..." in any case, with "\" or "/" separators.
bool isSuitePath(const QString& path);

// The native path of a suite path, each existing component spelled as on disk; the
// first component with no match on disk, and all after it, are kept as written.
// Any other path comes back with "\" turned into "/" and otherwise as given.
QString resolveSuitePath(const QString& path);

// The folder the suite's dynamic libraries are loaded from: $VARSEL_LIB_PATH when set
// and not empty, else the folder of the binary this code is linked into.
QString suiteLibraryPath();

// Creates the folder and its parents, reusing existing folders whose names differ only
// in case. True when the folder exists afterwards.
bool makeSuiteFolder(const QString& suitePath);

} // namespace platform
