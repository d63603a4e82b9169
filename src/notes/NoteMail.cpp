/*
 * Builds the e-mail of the current note and sends it over SMTP. sendNoteMail runs the sequence: it
 * reads the sender, gathers the note's values into a NoteMailBody, turns that into text lines,
 * looks up the recipient and hands the finished message to a worker thread. Both user lookups
 * share one scratch dataset, so the first closes it before the second opens it. An exception in
 * the worker is carried back to the calling thread, where sendNoteMail turns mail and platform
 * errors into dialogs.
 */
#include "notes/NoteMail.h"

#include "data/SClientDataSet.h"
#include "platform/app/Dialogs.h"
#include "platform/mail/MailErrors.h"
#include "platform/mail/SmtpClient.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <exception>
#include <memory>

using platform::ClientDataSet;
using platform::Field;
using platform::ParamType;
using platform::Variant;
namespace mail = platform::mail;

namespace notes {
namespace {

// Folds the case on both sides, so the session user is found however he typed his code;
// kRecipientSql compares the code without folding it.
const QString kSenderSql = QStringLiteral(
    " SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA)) ");
const QString kRecipientSql = QStringLiteral(" select usu_mbox  from gn_usuar  where (cod_usua = :P_COD_USUA) ");

Field& field(const ClientDataSet& dataSet, const char* name)
{
    return dataSet.fieldByName(QString::fromLatin1(name));
}

// A null field becomes an absent part of the body. A field that is empty but not null stays a
// value, and noteMailLines still writes a line for it.
std::optional<QString> valueOf(const ClientDataSet& dataSet, const char* name)
{
    const Field& value = field(dataSet, name);
    return value.isNull() ? std::nullopt : std::optional<QString>(value.asString());
}

struct Sender {
    mail::Mailbox mailbox;
    mail::MailCredentials credentials;
};

// Serves both lookups because both statements name their parameter P_COD_USUA. The dataset stays
// open on return: the caller reads the row and closes it.
void openScratch(SClientDataSet& scratch, const QString& sql, const QString& user)
{
    scratch.close();
    scratch.setCommandText(sql);
    platform::Parameter& parameter = scratch.paramByName(QStringLiteral("P_COD_USUA"));
    parameter.setType(ParamType::String);
    parameter.setValue(Variant(user));
    scratch.open();
}

// The mailbox address doubles as the login. A user who is not found gives a Sender of empty
// strings, which sendNoteMail takes as nothing to send.
Sender readSender(SClientDataSet& scratch, const QString& user)
{
    openScratch(scratch, kSenderSql, user);
    Sender sender;
    if (!scratch.isEmpty()) {
        sender.mailbox.name = field(scratch, "NOM_USUA").asString().trimmed();
        sender.mailbox.address = field(scratch, "USU_MBOX").asString().trimmed();
        sender.credentials = {sender.mailbox.address, field(scratch, "PAS_MBOX").asString().trimmed()};
    }
    scratch.close();
    return sender;
}

// Gives one address at most, from the first row. An unknown user or a blank mailbox gives an empty
// list, not a list holding an empty string.
QStringList readRecipients(SClientDataSet& scratch, const QString& alternateUser)
{
    openScratch(scratch, kRecipientSql, alternateUser);
    const QString address = scratch.isEmpty() ? QString() : scratch.fields().front()->asString().trimmed();
    scratch.close();
    return address.isEmpty() ? QStringList() : QStringList{address};
}

// A file another user attached goes out only when the sender says so: he may not know
// what it holds.
bool mayAttach(const QString& path, const QString& addedBy, const NoteMailSources& sources)
{
    if (addedBy.compare(sources.user.trimmed(), Qt::CaseInsensitive) == 0)
        return true;
    // Both values go in through one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    const QString question =
        QStringLiteral("El archivo \"%1\" lo adjuntó el usuario %2.\r\n¿Desea enviarlo con el correo?").arg(path, addedBy);
    return platform::Dialogs::messageBox(question, sources.formTitle, platform::DialogIcon::Question,
                                         platform::DialogButton::Yes | platform::DialogButton::No)
        == platform::ModalResult::Yes;
}

std::vector<NoteMailBody::File> attachedFiles(const NoteMailSources& sources)
{
    std::vector<NoteMailBody::File> files;
    const ClientDataSet& rows = sources.attachments;
    if (!rows.active())
        return files;
    for (int index = 0; index < rows.recordCount(); ++index) {
        NoteMailBody::File file;
        QString addedBy;
        // The values are copied out inside the callback and the question is asked after it has
        // returned, so no dialog runs while the record is being read.
        rows.readRecord(index, [&] {
            file.path = field(rows, "RUT_FILE").asString().trimmed();
            file.description = field(rows, "DES_FILE").asString();
            addedBy = field(rows, "ACT_USUA").asString().trimmed();
        });
        if (mayAttach(file.path, addedBy, sources))
            files.push_back(file);
    }
    return files;
}

NoteMailBody bodyOf(const NoteMailSources& sources)
{
    NoteMailBody body;
    if (!field(sources.note, "FEC_ALER").isNull())
        body.alertDate = field(sources.note, "FEC_ALER").displayText();
    body.priority = sources.priority;
    // Index 0 takes DES_NOT1 and index 4 takes DES_NOT5. The temporary byte array lives until the
    // call ends, so the pointer into it stays valid.
    for (int line = 0; line < 5; ++line)
        body.lines[line] = valueOf(sources.note, QStringLiteral("DES_NOT%1").arg(line + 1).toLatin1().constData());
    body.longText = valueOf(sources.note, "LIT_NOTA");
    body.files = attachedFiles(sources);
    return body;
}

// The transfer on a thread of its own; the window keeps painting meanwhile, and takes no
// input (the list is frozen besides) until the server has answered.
void sendOffTheUserInterfaceThread(QWidget& window, ClientDataSet& note, const mail::MailSettings& settings,
                                   const mail::MailCredentials& credentials, const mail::MailMessage& message)
{
    // An exception may not leave a thread's function. It is parked here and rethrown once the
    // window is usable again.
    std::exception_ptr failure;
    // Hand-over: the worker reads the settings, credentials and message, which nobody
    // changes while it runs (this function waits, and the window takes no input), and
    // writes only `failure`, which is read after wait() has joined it.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            mail::sendMail(settings, credentials, message);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    note.disableControls();
    window.setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    // Connected before start(), so even a transfer that ends at once is noticed: the loop belongs
    // to this thread, and the quit waits in its queue until exec() runs.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal comes while the thread is still winding down; wait() makes sure it has
    // ended before `failure` is read and the worker deleted.
    worker->wait();
    QApplication::restoreOverrideCursor();
    window.setEnabled(true);
    note.enableControls();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

// A note with priority "Alta" and only its second line, "Llamar", gives "", "Prioridad: Alta", "",
// "2: Llamar", "". Lines keep their own number, so a gap in the note stays visible.
QStringList noteMailLines(const NoteMailBody& body)
{
    QStringList lines{QString()};
    if (body.alertDate)
        lines << QStringLiteral("Fecha: ") + *body.alertDate;
    if (body.priority)
        lines << QStringLiteral("Prioridad: ") + *body.priority;
    bool anyText = body.longText.has_value();
    for (const std::optional<QString>& line : body.lines)
        anyText = anyText || line.has_value();
    if (anyText)
        lines << QString();
    for (int line = 0; line < 5; ++line) {
        if (body.lines[line])
            lines << QStringLiteral("%1: ").arg(line + 1) + *body.lines[line];
    }
    if (body.longText) {
        // Empty lines survive the split: "a\r\n\r\nb" gives "a", "" and "b".
        const QStringList text = QString(*body.longText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        lines << QStringLiteral("Texto: ") << text;
    }
    lines << QString();
    if (!body.files.empty())
        lines << QString();
    for (const NoteMailBody::File& file : body.files)
        lines << QStringLiteral("Archivo: ") + QFileInfo(file.path).fileName() << file.description;
    return lines;
}

void sendNoteMail(const NoteMailSources& sources)
{
    try {
        const mail::MailSettings settings = mail::readMailSettings();
        const Sender sender = readSender(sources.scratch, sources.user);
        // Leaves before bodyOf, so nobody is asked about attachments for a mail that will not go.
        // Either value alone is enough to go on.
        if (sender.credentials.login.isEmpty() && sender.credentials.password.isEmpty())
            return;
        mail::MailMessage message;
        message.subject = field(sources.note, "TEM_NOTA").asString().trimmed();
        message.from = sender.mailbox;
        const NoteMailBody body = bodyOf(sources);
        message.bodyLines = noteMailLines(body);
        for (const NoteMailBody::File& file : body.files)
            message.attachmentPaths << file.path;
        message.to = readRecipients(sources.scratch, field(sources.note, "USU_ALTE").asString());
        sendOffTheUserInterfaceThread(sources.window, sources.note, settings, sender.credentials, message);
    } catch (const mail::EMailSendError& error) {
        platform::Dialogs::messageBox(QStringLiteral("Error enviando correo electrónico. \r\n") + error.className()
                                          + QStringLiteral(": ") + error.message(),
                                      sources.formTitle, platform::DialogIcon::Error, platform::DialogButton::Ok);
    } catch (const platform::Exception& error) {
        platform::Dialogs::showMessage(error.message());
    }
}

} // namespace notes
