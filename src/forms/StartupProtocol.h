#pragma once
// The start-up of a process form, without the form: connect, log in, the launch and the
// access checks, the permission letters, the companies and the session's date format, in
// the order the suite fixes. Its refusals are told through the dialog service and end the
// application, as the suite's do; what the form shows (companies, captions, the engine's
// colour) comes back to it as values, so that the whole protocol runs and is tested
// without a window.

#include "data/RemoteCalls.h"

#include <QString>
#include <QStringList>

class SDCOMConnection;

class StartupProtocol {
public:
    // title: the form's title, which the refusals are captioned with.
    StartupProtocol(SDCOMConnection& connection, QString title) : connection_(connection), title_(std::move(title)) {}

    // The session values of the launch: the logon user, the company and user type of the
    // permission string.
    static void readLaunch();
    // The connection configured from the session and connected.
    void connect();
    // Set_Appserver when not DCOM, ProgramLogin, the launch check (a login the launch does
    // not confirm raises) and the access check: a user who may not enter is told, the end
    // of the application requested, and false returned. Then the login's engine and
    // permissions go into the session.
    bool logIn();
    const LoginResponse& response() const { return response_; }

    // The permission letters of the session's permission string into the session (and
    // gBoAuditoria); false when they let the user nowhere in this program. The caller tells
    // the user and ends the application then.
    static bool readPermissions();

    // The user's companies, the launch company's index among them (else the first), and
    // the session's date format applied; false, the user told, when he has none.
    bool loadCompanies();
    const QStringList& companyCodes() const { return companyCodes_; }
    const QStringList& companyNames() const { return companyNames_; }
    int launchCompany() const { return launchCompany_; }

private:
    SDCOMConnection& connection_;
    QString title_;
    LoginResponse response_;
    QStringList companyCodes_;
    QStringList companyNames_;
    int launchCompany_ = -1;
};
