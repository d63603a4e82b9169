#pragma once
// The real application server behind a counter of the requests for rows that reach it,
// per provider: a decorator that forwards every call unchanged, so that a test or a
// benchmark can tell how many round trips an operation costs.

#include "platform/com/AppServer.h"

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace test_support {

class CountingServer : public platform::AppServer {
public:
    explicit CountingServer(std::shared_ptr<platform::AppServer> server) : server_(std::move(server)) {}

    platform::Variant invoke(const QString& method, std::vector<platform::Variant>& arguments) override
    {
        return server_->invoke(method, arguments);
    }
    platform::DataPacket getRecords(const QString& provider, const platform::ProviderRequest& request) override
    {
        ++requests_[provider];
        return server_->getRecords(provider, request);
    }
    int execute(const QString& provider, const platform::ProviderRequest& request) override
    {
        return server_->execute(provider, request);
    }
    platform::ApplyResult applyUpdates(const QString& provider, const platform::Delta& delta, int maxErrors) override
    {
        return server_->applyUpdates(provider, delta, maxErrors);
    }

    // Requests for rows since the last reset: of one provider, or of all.
    int requests(const QString& provider) const { return requests_.value(provider); }
    int requests() const
    {
        int total = 0;
        for (const int count : requests_)
            total += count;
        return total;
    }
    void reset() { requests_.clear(); }

    platform::AppServer& real() const { return *server_; }

private:
    std::shared_ptr<platform::AppServer> server_;
    QHash<QString, int> requests_;
};

} // namespace test_support
