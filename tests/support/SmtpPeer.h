#pragma once
// Real SMTP servers (smtp_peer.py, aiosmtpd on Debian's Python) on loopback ports, with a
// throw-away certificate authority, for as long as this object lives. What they received
// is read back as the peer parsed it with Python's email package.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

class SmtpPeer {
public:
    // The login the servers accept; the password is made up here, fresh for each peer.
    explicit SmtpPeer(const QString& login);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    // "clear", "starttls", "starttls-host", "starttls-self", "smtps", "smtps-host", "smtps-self",
    // "starttls-small" (64 KiB at most).
    int port(const QString& server) const;
    const QString& authorityFile() const { return authority_; }
    const QString& login() const { return login_; }
    const QString& password() const { return password_; }

    // The messages taken since the last forget(), in the order they arrived.
    QJsonArray messages() const;
    // Every command line received since the last forget(): server, connection, encrypted, line.
    QJsonArray commands() const;
    void forget();

    // A loopback port that was free a moment ago, where nobody listens; 0 if none was had.
    static int portNobodyListensOn();

private:
    QTemporaryDir folder_;
    QProcess process_;
    QJsonObject ports_;
    QString authority_;
    QString login_;
    QString password_;
};

} // namespace test_support
