#pragma once
// With nobody at the screen (batch runs, end-to-end tests through the module's exports)
// a dialog would wait forever. Instead each request is appended to a log, one UTF-8 line
// "<kind>\t<caption>\t<text>" with backslash, CR, LF and tab written as \\, \r, \n and \t,
// and answered as a person pressing Enter would answer it. The text column of a file
// dialog holds the proposed file name, that of any other dialog its object name.

#include "platform/app/Dialogs.h"

#include <QString>

#include <memory>

namespace platform {

class UnattendedDialogLog : public DialogScript {
public:
    explicit UnattendedDialogLog(QString filePath);

    // The log VARSEL_DIALOG_LOG names; none when the variable is unset or empty.
    static std::unique_ptr<UnattendedDialogLog> fromEnvironment();

    const QString& filePath() const { return filePath_; }

    DialogAnswer answer(const DialogRequest& request) override;

private:
    QString filePath_;
};

} // namespace platform
