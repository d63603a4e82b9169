/*
 * Builds one message from a finished run and sends it, handing the mail code's errors back as text
 * for the caller to show. The settings are read first, since without a sender there is no message
 * to build.
 */
#include "batch/ReportsMail.h"

#include "platform/mail/MailErrors.h"
#include "platform/mail/SmtpClient.h"

#include <QFileInfo>

namespace mail = platform::mail;

namespace {

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

// The texts go in with a single arg() call, so a "%2" inside a company name stays as it is and is
// not filled in.
QString subjectOf(const ReportsMail& mail)
{
    return QStringLiteral("Reportes de personal: %1, del %2 al %3, %4")
        .arg(mail.companyName, mail.periodStart.toString(kDateFormat), mail.periodEnd.toString(kDateFormat),
             mail.made.toString(kDateFormat));
}

} // namespace

QString mailReports(const ReportsMail& reports)
{
    const mail::MailSettings settings = mail::readMailSettings();
    if (settings.unattendedSender.isEmpty())
        return QStringLiteral("falta el remitente (REMITENTE) en la sección CORREO de %1.").arg(mail::mailSettingsFile());
    mail::MailMessage message;
    message.from = {QStringLiteral("VarseL"), settings.unattendedSender};
    message.to = {reports.recipient};
    message.subject = subjectOf(reports);
    message.bodyLines = {message.subject, QString()};
    for (const QString& file : reports.files)
        message.bodyLines << QStringLiteral("Archivo: ") + QFileInfo(file).fileName();
    message.attachmentPaths = reports.files;
    // When the variable is not set, the password is simply empty.
    const mail::MailCredentials credentials{settings.unattendedSender,
                                            QString::fromLocal8Bit(qgetenv("VARSEL_CORREO_CLAVE"))};
    // Only EMailError becomes a text; other exceptions pass on to the caller.
    try {
        mail::sendMail(settings, credentials, message);
        return QString();
    } catch (const mail::EMailError& error) {
        // The connection message carries a carriage return before its reason.
        return QString(error.message()).replace(u'\r', QStringLiteral(": "));
    }
}
