#pragma once
// A database named on the command line is served from a suite root of the run's own: its
// embedded database is that file, where the report server's default registration looks,
// and the user's own root, with whatever it registers, is left as it is.

#include <QString>
#include <QTemporaryDir>

class DatabaseSuiteRoot {
public:
    // Makes the root and points VARSEL_ROOT at it for the rest of the run.
    explicit DatabaseSuiteRoot(const QString& databaseFile);

    // Empty when the root is in place.
    QString errorText() const { return errorText_; }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QString errorText_;
};
