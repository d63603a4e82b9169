#pragma once
// The module's one connection component: the toolkit's DCOM connection with the identity
// of the .NET report server beside the report application server's, and a connect that
// turns every failure into one readable message.

#include "platform/activation/DcomConnection.h"

#include <QString>
#include <QUuid>

class SDCOMConnection : public platform::DcomConnection {
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject* parent = nullptr);

    // Braced upper-case GUID text, or empty when all zero.
    QString ServerGUIDNet() const;
    void SetServerGUIDNet(const QString& value);
    QString ServerNameNet() const { return FServerName; }
    void SetServerNameNet(const QString& value);
    QString PublicKeyToken() const { return FPublicKeyToken; }
    void SetPublicKeyToken(const QString& value) { FPublicKeyToken = value; }

    void setConnected(bool value) override;

    // The start-up configuration from the session context: the report application server
    // on gStServidor with protocol "DCOM", else the local bridge to the .NET server.
    void ConfigurarDesdeSesion();

private:
    QUuid FServerGUID;
    QString FServerName;
    QString FPublicKeyToken;
};
