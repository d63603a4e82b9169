#pragma once
// The current user's registry root. The suite reads and writes a few per-user keys (the
// launch mark, the installed Office versions); here they live in one INI file per logon
// user under the suite root, each key path a section of its own. Key paths and value
// names are matched without regard to case, as the registry matches them; a leading
// "\" and doubled separators do not make another key.

#include "platform/ini/IniFile.h"

#include <QString>

namespace platform {

class Registry {
public:
    // Opens the current user's root: <suite root>/Registro/<logon user>.ini.
    Registry();
    explicit Registry(QString filePath);

    static QString currentUserFile();

    bool keyExists(const QString& keyPath) const;
    // Creates the key when it does not exist; false when it cannot be written.
    bool createKey(const QString& keyPath);
    bool deleteKey(const QString& keyPath);

    bool valueExists(const QString& keyPath, const QString& name) const;
    QString readString(const QString& keyPath, const QString& name) const;
    bool writeString(const QString& keyPath, const QString& name, const QString& value);

private:
    static QString normalized(const QString& keyPath);

    IniFile file_;
};

} // namespace platform
