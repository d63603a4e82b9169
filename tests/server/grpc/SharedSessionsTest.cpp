// Sessions as every varsel-appserver on one database honours them. On PostgreSQL two
// servers share them: a session opened on one is served by the other, a logout on either
// ends it on both, and a user's share of sessions counts on all of them together. On the
// embedded database one server keeps them, within the same share. An apply sent again
// under its key is stored once on either engine.

#include "AppServerProcess.h"
#include "WireClient.h"

#include "support/DeclaredSkip.h"
#include "support/server/DemoServer.h"

#include "platform/net/WireFormat.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using platform::Variant;
using test_support::AppServerProcess;
using test_support::DemoServer;
using test_support::rawStub;
using test_support::withDeadline;

namespace wire = varsel::appserver::v1;

namespace {

const QString kDemo = QStringLiteral("DEMO");

// The servers of one database: two on PostgreSQL, the one the embedded file allows.
class SharedSessions : public ::testing::Test {
protected:
    void SetUp() override { demo_ = std::make_unique<DemoServer>(); }

    bool shared() const { return demo_->engineCode() == QStringLiteral("PG"); }

    void startServers(const QStringList& arguments = {})
    {
        for (int server = 0; server < (shared() ? 2 : 1); ++server) {
            servers_.push_back(std::make_unique<AppServerProcess>(demo_->backendSetting(), arguments));
            stubs_.push_back(rawStub(servers_.back()->address()));
        }
    }

    wire::AppServer::Stub& last() { return *stubs_.back(); }

    std::string login(wire::AppServer::Stub& stub, const QString& user = kDemo)
    {
        std::string token = test_support::loggedInToken(stub, user, demo_->credential(user));
        EXPECT_FALSE(token.empty());
        return token;
    }

    // Invoke of a method with the given arguments on the token's session: the call's status.
    static grpc::Status invoke(wire::AppServer::Stub& stub, const std::string& token, const QString& method,
                               std::vector<Variant> arguments = {}, wire::InvokeReply* reply = nullptr)
    {
        grpc::ClientContext context;
        withDeadline(context, 30);
        context.AddMetadata("varsel-session", token);
        wire::InvokeRequest request;
        request.set_method(method.toStdString());
        platform::net::toWire(arguments, request.mutable_arguments());
        wire::InvokeReply ignored;
        return stub.Invoke(&context, request, reply != nullptr ? reply : &ignored);
    }

    static grpc::Status call(wire::AppServer::Stub& stub, const std::string& token)
    {
        return invoke(stub, token, QStringLiteral("BuscarFechaServidor"));
    }

    // The company EMPRESAACTUAL answers on the token's session.
    static int companyOf(wire::AppServer::Stub& stub, const std::string& token)
    {
        platform::VariantArray request = platform::VariantArray::create(0, 0);
        request[0] = Variant(QStringLiteral("EmpresaActual"));
        wire::InvokeReply reply;
        const grpc::Status status =
            invoke(stub, token, QStringLiteral("Generic"), {Variant(request), Variant()}, &reply);
        EXPECT_TRUE(status.ok()) << status.error_message();
        const std::vector<Variant> arguments = platform::net::fromWire(reply.arguments());
        return arguments.size() == 2 && arguments[1].isArray() && arguments[1].toArray().count() == 2
            ? arguments[1].toArray()[1].toInt()
            : -99;
    }

    std::unique_ptr<DemoServer> demo_;
    std::vector<std::unique_ptr<AppServerProcess>> servers_;
    std::vector<std::unique_ptr<wire::AppServer::Stub>> stubs_;
};

TEST_F(SharedSessions, ASessionIsServedByEveryServerOfTheDatabaseUntilItEndsOnAny)
{
    if (!shared())
        KPSLISTA_SKIP_BECAUSE("the embedded database is served by one server only");
    startServers();
    wire::AppServer::Stub& first = *stubs_.front();
    const std::string token = login(first);
    ASSERT_TRUE(call(last(), token).ok()) << "a session opened on the first server works on the second";

    // The company chosen on one server is the session's on the other.
    platform::VariantArray company = platform::VariantArray::create(0, 0);
    company[0] = Variant(qint32{2});
    ASSERT_TRUE(invoke(first, token, QStringLiteral("AsignaEmpresa"), {Variant(company)}).ok());
    EXPECT_EQ(companyOf(last(), token), 2);
    EXPECT_EQ(companyOf(first, token), 2);

    // A token whose secret is wrong opens nothing on either, though its number is right.
    std::string forged = token;
    forged.back() = forged.back() == '0' ? '1' : '0';
    EXPECT_EQ(call(last(), forged).error_code(), grpc::StatusCode::UNAUTHENTICATED);

    grpc::ClientContext context;
    withDeadline(context);
    context.AddMetadata("varsel-session", token);
    wire::LogoutReply reply;
    ASSERT_TRUE(last().Logout(&context, wire::LogoutRequest(), &reply).ok());
    EXPECT_EQ(call(first, token).error_code(), grpc::StatusCode::UNAUTHENTICATED)
        << "the first server still served a session that logged out on the second";
}

TEST_F(SharedSessions, AUsersOldestSessionGivesWayPastHisShareOnEveryServerAndNoOtherUsers)
{
    startServers({QStringLiteral("--sessions-per-user"), QStringLiteral("2")});
    wire::AppServer::Stub& first = *stubs_.front();
    const std::string guest = login(first, QStringLiteral("INVITADO"));
    const std::string oldest = login(first);
    const std::string second = login(last());
    ASSERT_TRUE(call(first, oldest).ok());
    ASSERT_TRUE(call(last(), second).ok());
    const std::string newest = login(first);

    for (const auto& stub : stubs_) {
        SCOPED_TRACE(&stub - &stubs_.front());
        EXPECT_EQ(call(*stub, oldest).error_code(), grpc::StatusCode::UNAUTHENTICATED);
        EXPECT_TRUE(call(*stub, second).ok());
        EXPECT_TRUE(call(*stub, newest).ok());
        EXPECT_TRUE(call(*stub, guest).ok()) << "another user's session gave way";
    }
    EXPECT_TRUE(servers_.front()->waitForLog(QRegularExpression(
        QStringLiteral("sesión %1 de DEMO cerrada: una sesión nueva del usuario pasa de su máximo de 2")
            .arg(QString::fromStdString(oldest.substr(0, 8))))))
        << servers_.front()->log().toStdString();
}

TEST_F(SharedSessions, AnApplySentAgainUnderItsKeyIsStoredOnceAndAnsweredAlike)
{
    startServers();
    const std::string token = login(*stubs_.front());
    const QString topic = QStringLiteral("Nota enviada dos veces");
    platform::Delta delta{{platform::FieldDescriptor{QStringLiteral("FOR_NOTA"), platform::FieldType::String, 20, true, false, true},
                           platform::FieldDescriptor{QStringLiteral("RMT_NOTA"), platform::FieldType::Integer, 0, true, false, true},
                           platform::FieldDescriptor{QStringLiteral("TEM_NOTA"), platform::FieldType::String, 50}},
                          {platform::DeltaRow{platform::UpdateKind::Insert, {},
                                              {Variant(QStringLiteral("FrmClave")), Variant(qint32{1}), Variant(topic)}}}};
    const auto apply = [&](wire::AppServer::Stub& stub, const std::string& key, wire::ApplyReply* reply) {
        grpc::ClientContext context;
        withDeadline(context, 30);
        context.AddMetadata("varsel-session", token);
        wire::ApplyRequest request;
        platform::net::toWire(QStringLiteral("DtsPGnNotas"), delta, 0, &request);
        request.set_apply_key(key);
        return stub.ApplyUpdates(&context, request, reply);
    };

    const std::string key = "5f0e7c2a-1b3d-4e8f-9a6b-0c1d2e3f4a5b";
    wire::ApplyReply firstReply;
    ASSERT_TRUE(apply(*stubs_.front(), key, &firstReply).ok());
    // Again, on the other server where there is one, as a client whose first try it could not hear.
    wire::ApplyReply again;
    ASSERT_TRUE(apply(last(), key, &again).ok());
    EXPECT_EQ(again.SerializeAsString(), firstReply.SerializeAsString());

    const auto notesStored = [&] {
        grpc::ClientContext context;
        withDeadline(context, 30);
        context.AddMetadata("varsel-session", token);
        wire::ProviderRequest request;
        platform::ProviderRequest query;
        query.commandText = QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = 'FrmClave'");
        platform::net::toWire(QStringLiteral("DtsPGnNotas"), query, &request);
        const auto reader = last().GetRecords(&context, request);
        platform::net::PacketAssembler assembler;
        wire::PacketPage page;
        while (reader->Read(&page))
            assembler.append(page);
        EXPECT_TRUE(reader->Finish().ok());
        return assembler.take().rowCount();
    };
    EXPECT_EQ(notesStored(), 1u);

    // Under a key of its own the same change log is another apply, and stored again.
    wire::ApplyReply other;
    ASSERT_TRUE(apply(last(), "0a1b2c3d-0000-4000-8000-000000000001", &other).ok());
    EXPECT_EQ(notesStored(), 2u);

    // A key no client makes is refused before anything is stored.
    wire::ApplyReply refused;
    EXPECT_EQ(apply(last(), "'; DROP TABLE SV_APLIC; --", &refused).error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(notesStored(), 2u);
}

} // namespace
