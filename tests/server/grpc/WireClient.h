#pragma once
// Calls to varsel-appserver without the module, for tests that need to hold the token or
// the request in their own hands.

#include "WireLogin.h"

#include "appserver.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QString>

#include <memory>
#include <string>

namespace test_support {

namespace wire = varsel::appserver::v1;

std::unique_ptr<wire::AppServer::Stub> rawStub(const QString& address);
void withDeadline(grpc::ClientContext& context, int seconds = 10);
// The token of a login that must succeed; empty when it did not.
std::string loggedInToken(wire::AppServer::Stub& stub, const QString& user, const QString& credential);

} // namespace test_support
