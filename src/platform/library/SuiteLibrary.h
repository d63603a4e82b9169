#pragma once
// The suite loads its helper libraries by their Windows names ("VLuError.dll"). Here they
// are shared objects on the suite library path: "VLuError.dll" is libVLuError.so there.

#include <QString>
#include <QtGlobal>

namespace platform {

// "VLuError.dll" → "<suite library path>/libVLuError.so"; a name with a folder is kept
// in its folder. The extension is matched without regard to case.
QString suiteLibraryFile(const QString& windowsName);

// Each object holds the library once. Objects for the same file share one copy of it,
// which stays loaded until the last of them releases it: the menu and the module it
// starts both hold the parameter library, and either may let go first.
class SuiteLibrary {
public:
    explicit SuiteLibrary(const QString& windowsName);
    ~SuiteLibrary();
    SuiteLibrary(const SuiteLibrary&) = delete;
    SuiteLibrary& operator=(const SuiteLibrary&) = delete;

    // True also when this object had loaded it before.
    bool load();
    bool isLoaded() const { return handle_ != nullptr; }
    // Null when the library is not loaded or has no such symbol.
    QFunctionPointer symbol(const char* name);
    // Releases the library; its symbols must not be used afterwards.
    void release();
    // Why the last load failed.
    QString errorString() const { return errorString_; }
    QString fileName() const { return fileName_; }

private:
    QString fileName_;
    QString errorString_;
    void* handle_ = nullptr;
};

} // namespace platform
