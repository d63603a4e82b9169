#pragma once

#include "support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

// Points VARSEL_ROOT at a fresh, empty folder for as long as it lives, so that a
// test never reads or writes the user's real suite files.
class TemporarySuiteRoot {
public:
    TemporarySuiteRoot();
    ~TemporarySuiteRoot();
    TemporarySuiteRoot(const TemporarySuiteRoot&) = delete;
    TemporarySuiteRoot& operator=(const TemporarySuiteRoot&) = delete;

    QString path() const { return directory_.path(); }
    // Absolute path of a file below the root; folders are not created.
    QString filePath(const QString& relative) const { return directory_.filePath(relative); }

private:
    QTemporaryDir directory_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

} // namespace test_support
