#pragma once
// A connection to an application-server object of a class, possibly on another computer.
// Changing any identity disconnects. Setting the class identifier looks up the program
// identifier registered for it and the other way round, as the system registry would.

#include "platform/com/AppServer.h"

#include <QObject>
#include <QString>

#include <memory>

namespace platform {

class DcomConnection : public QObject {
    Q_OBJECT
public:
    explicit DcomConnection(QObject* parent = nullptr);
    ~DcomConnection() override;

    QString computerName() const { return computerName_; }
    void setComputerName(const QString& name);
    // A braced GUID text; empty when unset.
    QString serverGuid() const { return serverGuid_; }
    void setServerGuid(const QString& classId);
    QString serverName() const { return serverName_; }
    void setServerName(const QString& progId);

    bool connected() const { return server_ != nullptr; }
    virtual void setConnected(bool value);

    // While true, identity setters neither disconnect nor look anything up, as while the
    // component is read from a form file.
    bool loading() const { return loading_; }
    void setLoading(bool loading) { loading_ = loading; }

    // The server's interface; connects first when needed.
    std::shared_ptr<AppServer> appServer();

protected:
    // The inherited connect and disconnect, for derived classes that add to them.
    void connectToServer();
    void disconnectFromServer();

private:
    QString computerName_;
    QString serverGuid_;
    QString serverName_;
    bool loading_ = false;
    std::shared_ptr<AppServer> server_;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits in either case.
bool isBracedGuid(const QString& text);

} // namespace platform
