#pragma once
// One message as the senders compose it: plain-text body lines and files by their paths.

#include <QString>
#include <QStringList>

namespace platform::mail {

struct Mailbox {
    QString name;
    QString address;
};

struct MailMessage {
    Mailbox from;
    QStringList to; // addresses
    QString subject;
    QStringList bodyLines;
    QStringList attachmentPaths;
};

// The mailbox login; an empty login sends without authenticating.
struct MailCredentials {
    QString login;
    QString password;
};

} // namespace platform::mail
