#pragma once
// The wire contract's service in front of the server core. Login is the only call served
// without a session, and it takes its request as bytes: one too large for a login is
// refused by its size, before gRPC would build it into millions of values; a login waits
// for one of a few turns to have its credential checked (CredentialChecks) and passes the
// throttle (LoginThrottle), and none opens a session for a client that already left.
// Every other call passes one gate (inSession) that finds the session by its token,
// waits its turn on it within the call's deadline, runs under a CallScope that carries
// that deadline and the answers' shared budget, and turns the core's errors into the
// contract's failures. At most `workers` calls work at a time; the others wait for a turn
// within their deadline.

#include "grpc/CredentialChecks.h"
#include "grpc/LoginThrottle.h"
#include "grpc/SessionTable.h"
#include "session/AnswerMemory.h"
#include "session/Backend.h"

#include "appserver.grpc.pb.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <semaphore>

namespace appserver {

namespace wire = varsel::appserver::v1;

class AppServerService final : public wire::AppServer::Service {
public:
    // The most workers ServerSettings allows.
    static constexpr int kMaxWorkers = 4096;

    // peerName turns a call's peer as gRPC gives it into the client's address for the log.
    using PeerName = std::function<QString(const std::string&)>;
    // answersBytes: what the answers of all calls under way may hold together.
    AppServerService(std::shared_ptr<server::Backend> backend, SessionTable& sessions, std::chrono::seconds callTime,
                     int maxSessions, int workers, PeerName peerName, qint64 answersBytes);

    // From now on every login is refused: the server drains before it stops.
    void stopTakingSessions();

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
    using LoginStream = grpc::ServerUnaryStreamer<grpc::ByteBuffer, wire::LoginReply>;
    grpc::Status login(grpc::ServerContext* context, LoginStream* stream);
    static grpc::Status drainingServer();
    grpc::Status programLogin(const QString& peer, grpc::ServerContext* context, const wire::LoginRequest& request,
                              wire::LoginReply* reply);
    QString peerOf(const grpc::ServerContext* context) const { return peerName_(context->peer()); }
    template <class Work>
    grpc::Status inSession(grpc::ServerContext* context, const char* method, Work&& work);
    // The latest a call may go on: its own deadline or the longest call, whichever is first.
    std::chrono::system_clock::time_point limitOf(const grpc::ServerContext* context) const;
    // A worker's turn, given back when it goes; null when none came up to the limit.
    using Workers = std::counting_semaphore<kMaxWorkers>;
    struct GiveBack {
        void operator()(Workers* workers) const { workers->release(); }
    };
    using Turn = std::unique_ptr<Workers, GiveBack>;
    Turn takeTurn(std::chrono::system_clock::time_point limit);

    std::shared_ptr<server::Backend> backend_;
    SessionTable& sessions_;
    std::chrono::seconds callTime_;
    int maxSessions_;
    Workers workers_;
    PeerName peerName_;
    server::AnswerMemory answers_;
    LoginThrottle throttle_;
    CredentialChecks checks_;
    std::atomic<bool> draining_ = false;
};

} // namespace appserver
