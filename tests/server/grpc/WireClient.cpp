/*
 * Opens a channel without TLS to the server and logs in over it with the request that loginRequest
 * builds.
 */
#include "WireClient.h"

#include <chrono>

namespace test_support {

std::unique_ptr<wire::AppServer::Stub> rawStub(const QString& address)
{
    return wire::AppServer::NewStub(grpc::CreateChannel(address.toStdString(), grpc::InsecureChannelCredentials()));
}

void withDeadline(grpc::ClientContext& context, int seconds)
{
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
}

std::string loggedInToken(wire::AppServer::Stub& stub, const QString& user, const QString& credential)
{
    grpc::ClientContext context;
    withDeadline(context, 60);
    wire::LoginReply reply;
    // A refused login and a passed deadline both end here, so callers see only an empty token.
    if (!stub.Login(&context, loginRequest(user, credential), &reply).ok())
        return {};
    return reply.session_token();
}

} // namespace test_support
