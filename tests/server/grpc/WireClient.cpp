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

wire::LoginRequest loginRequest(const QString& user, const QString& credential)
{
    wire::LoginRequest request;
    wire::VariantArray* elements = request.add_arguments()->mutable_array();
    for (const QString& text : {QStringLiteral("KPsLista"), user, credential, QStringLiteral("U")})
        elements->add_items()->set_text(text.toStdString());
    elements->add_items()->set_integer(1);
    for (const QString& text : {QStringLiteral("KPsLista"), QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")})
        elements->add_items()->set_text(text.toStdString());
    request.add_arguments();
    request.add_arguments();
    return request;
}

std::string loggedInToken(wire::AppServer::Stub& stub, const QString& user, const QString& credential)
{
    grpc::ClientContext context;
    withDeadline(context, 60);
    wire::LoginReply reply;
    if (!stub.Login(&context, loginRequest(user, credential), &reply).ok())
        return {};
    return reply.session_token();
}

} // namespace test_support
