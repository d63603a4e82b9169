#pragma once
// The wire contract's service in front of the server core. Login is the only call served
// without a session; every other call passes one gate (inSession) that finds the session
// by its token, waits its turn on it within the call's deadline, and turns the core's
// errors into the contract's failures.

#include "grpc/SessionTable.h"
#include "session/Backend.h"

#include "appserver.grpc.pb.h"

#include <chrono>
#include <memory>

namespace appserver {

namespace wire = varsel::appserver::v1;

class AppServerService final : public wire::AppServer::Service {
public:
    AppServerService(std::shared_ptr<server::Backend> backend, SessionTable& sessions, std::chrono::seconds callTime,
                     int maxSessions);

    grpc::Status Login(grpc::ServerContext* context, const wire::LoginRequest* request, wire::LoginReply* reply) override;
    grpc::Status Logout(grpc::ServerContext* context, const wire::LogoutRequest* request,
                        wire::LogoutReply* reply) override;
    grpc::Status Invoke(grpc::ServerContext* context, const wire::InvokeRequest* request,
                        wire::InvokeReply* reply) override;
    grpc::Status GetRecords(grpc::ServerContext* context, const wire::ProviderRequest* request,
                            grpc::ServerWriter<wire::PacketPage>* writer) override;
    grpc::Status Execute(grpc::ServerContext* context, const wire::ProviderRequest* request,
                         wire::ExecuteReply* reply) override;
    grpc::Status ApplyUpdates(grpc::ServerContext* context, const wire::ApplyRequest* request,
                              wire::ApplyReply* reply) override;

private:
    template <class Work>
    grpc::Status inSession(grpc::ServerContext* context, const char* method, Work&& work);

    std::shared_ptr<server::Backend> backend_;
    SessionTable& sessions_;
    std::chrono::seconds callTime_;
    int maxSessions_;
};

} // namespace appserver
