#pragma once
// A private folder for files handed over to another program, such as a workbook the
// desktop's spreadsheet program shows. Such a file cannot be removed once it is handed
// over: the program may not have read it yet, and may hold it for as long as the user
// looks at it, after this process has let it go. So every holder keeps its files in a
// subfolder of its own, under one folder of the user's alone (mode 0700 in the temporary
// folder), and holds a lock on it while it lives; the next holder to start removes every
// subfolder whose holder is gone.

#include <QString>

namespace platform::shell {

class HandOverFolder {
public:
    // baseName names the shared folder, "<baseName>-<user id>" in the temporary folder.
    // Subfolders left by holders that are gone are removed now.
    explicit HandOverFolder(const QString& baseName);
    // Releases the subfolder: its files stay for the next holder to remove.
    ~HandOverFolder();
    HandOverFolder(const HandOverFolder&) = delete;
    HandOverFolder& operator=(const HandOverFolder&) = delete;

    // The shared folder of the user's.
    QString root() const { return root_; }
    // This holder's subfolder, made on first use. EInOutError when it cannot be made, or
    // when the shared folder is not a folder of the user's alone.
    QString path();

private:
    QString root_;
    QString path_;
    int lock_ = -1;
};

} // namespace platform::shell
