#pragma once
// The suite loads its helper libraries by their Windows names ("VLuError.dll"). Here they
// are shared objects on the suite library path: "VLuError.dll" is libVLuError.so there.

#include <QLibrary>
#include <QString>

namespace platform {

// "VLuError.dll" → "<suite library path>/libVLuError.so"; a name with a folder is kept
// in its folder. The extension is matched without regard to case.
QString suiteLibraryFile(const QString& windowsName);

class SuiteLibrary {
public:
    explicit SuiteLibrary(const QString& windowsName);
    ~SuiteLibrary();
    SuiteLibrary(const SuiteLibrary&) = delete;
    SuiteLibrary& operator=(const SuiteLibrary&) = delete;

    bool load();
    bool isLoaded() const { return library_.isLoaded(); }
    // Null when the library is not loaded or has no such symbol.
    QFunctionPointer symbol(const char* name);
    // Releases the library; its symbols must not be used afterwards.
    void release();
    QString errorString() const { return library_.errorString(); }
    QString fileName() const { return library_.fileName(); }

private:
    QLibrary library_;
};

} // namespace platform
