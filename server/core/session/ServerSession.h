#pragma once
// One client's session on the report application server: the remote methods by name and
// the providers. Nothing but the login (and the bridge's Set_Appserver) is served before a
// login succeeded.

#include "platform/com/AppServer.h"
#include "session/Backend.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

namespace server {

class ServerSession : public platform::AppServer {
public:
    explicit ServerSession(std::shared_ptr<Backend> backend);

    platform::Variant invoke(const QString& method, std::vector<platform::Variant>& arguments) override;
    platform::DataPacket getRecords(const QString& provider, const platform::ProviderRequest& request) override;
    int execute(const QString& provider, const platform::ProviderRequest& request) override;
    platform::ApplyResult applyUpdates(const QString& provider, const platform::Delta& delta, int maxErrors) override;
    // An apply the client may send again under the same key (AppliedChanges.h): stored
    // once, answered alike every time. An empty key is a plain apply.
    platform::ApplyResult applyUpdatesOnce(const QString& provider, const platform::Delta& delta, int maxErrors,
                                           const QString& key);

    // Takes up a session that logged in elsewhere (another server on the same database):
    // the user's companies and settings as the login would give them, and the company he
    // chose (-1 for none). False when the user is no longer known or is blocked.
    bool resume(const QString& user, int company);
    // The company chosen on another server of the same session; ignored when not his.
    void followCompany(int company);

    bool loggedIn() const { return !user_.isEmpty(); }
    const QString& user() const { return user_; }
    // The company AsignaEmpresa chose; -1 before.
    int company() const { return company_; }
    const QString& shortDateFormat() const { return shortDateFormat_; }
    bool hasCompany(int company) const
    {
        return std::find(companies_.begin(), companies_.end(), company) != companies_.end();
    }
    // The logged-in user's statements; only after a login.
    Backend& userBackend() const { return *backend_; }

private:
    qint32 programLogin(const platform::VariantArray& request, platform::Variant& response, platform::Variant& errorText);
    void assignCompany(const platform::Variant& argument);
    qint32 generic(const platform::Variant& request, platform::Variant& response);
    void requireLogin() const;
    QString setting(const QString& name, const QString& defaultValue);
    platform::ApplyResult applyRows(const QString& table, const platform::Delta& delta, int maxErrors, const QString& key);
    void readCurrentValues(const QString& table, const platform::Delta& delta, platform::ApplyResult& result);
    // The user's companies, codes and names, as the login answers them.
    std::vector<std::pair<int, QString>> companiesOf(const QString& user, Backend& userBackend);

    std::shared_ptr<Backend> loginBackend_; // before the login: the server's own tables
    std::shared_ptr<Backend> backend_;      // the logged-in user's statements
    QString user_;
    std::vector<int> companies_;
    int company_ = -1;
    QString shortDateFormat_ = QStringLiteral("dd/mm/yyyy");
    QString bridgeProtocol_;
    QString bridgeComputer_;
};

} // namespace server
