#pragma once
// The files of a batch run as one message, for a monthly run from cron: through the same
// mail settings (section CORREO of Textos.ini) and the same TLS and login rules as the
// notes' mail. The sender is the settings' REMITENTE; its mailbox password, when the server
// wants a login, comes from VARSEL_CORREO_CLAVE in the environment, never from the command
// line or a shared file.

#include <QDate>
#include <QString>
#include <QStringList>

struct ReportsMail {
    QString recipient;
    QString companyName;
    QDate periodStart;
    QDate periodEnd;
    QDate made;
    QStringList files;
};

// Subject "Reportes de personal: <company>, del <start> al <end>, <date made>", a body that
// names the files, the files attached. Empty when the message went out, else why it did not.
QString mailReports(const ReportsMail& mail);
