#include "platform/app/UnattendedDialogLog.h"

#include <QFile>

#include <utility>

namespace platform {
namespace {

// The backslash is escaped first: suite paths are full of them, and "c:\Varsel\temp"
// must not read back as a tab.
QString escaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QString textColumn(const DialogRequest& request)
{
    switch (request.kind) {
    // Whoever reads the log after the run has no box to open the detail in.
    case DialogKind::MessageBox:
        return request.detail.isEmpty() ? request.text : request.text + QStringLiteral("\r\rDetalle:\r") + request.detail;
    case DialogKind::FileSave:
    case DialogKind::FileOpen: return request.fileDialog.fileName;
    case DialogKind::Exec: return request.objectName;
    }
    return QString();
}

} // namespace

UnattendedDialogLog::UnattendedDialogLog(QString filePath) : filePath_(std::move(filePath)) {}

std::unique_ptr<UnattendedDialogLog> UnattendedDialogLog::fromEnvironment()
{
    const QString filePath = qEnvironmentVariable("VARSEL_DIALOG_LOG");
    if (filePath.isEmpty())
        return nullptr;
    return std::make_unique<UnattendedDialogLog>(filePath);
}

DialogAnswer UnattendedDialogLog::answer(const DialogRequest& request)
{
    const QString line = dialogKindName(request.kind) + u'\t' + escaped(request.caption) + u'\t'
        + escaped(textColumn(request)) + u'\n';
    // Opened for each line, so that whoever watches the run reads every request so far.
    QFile log(filePath_);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line.toUtf8()) < 0)
        qWarning("cannot write the dialog log %s: %s", qUtf8Printable(filePath_), qUtf8Printable(log.errorString()));
    return defaultAnswer(request);
}

} // namespace platform
