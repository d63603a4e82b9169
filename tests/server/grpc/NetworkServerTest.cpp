// varsel-appserver as the module reaches it over the network: the real program on
// 127.0.0.1 on the demo database, and the module's own connection in DCOM mode (the
// server's computer in gStServidor) or in .NET mode (the local bridge told with
// Set_Appserver). What the module gets must be what the in-process server gives.

#include "AppServerProcess.h"
#include "WireClient.h"
#include "WireLogin.h"

#include "support/Failures.h"
#include "support/server/DemoServer.h"
#include "support/server/ModuleStatements.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "session/LaunchArguments.h"
#include "session/Session.h"
#include "platform/activation/ServerActivation.h"
#include "platform/com/AppServer.h"
#include "platform/com/ClassRegistry.h"
#include "platform/errors/errors.h"
#include "platform/ini/IniFile.h"
#include "platform/net/RemoteAppServer.h"
#include "platform/net/WireFormat.h"

#include "appserver.grpc.pb.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <limits>
#include <map>
#include <thread>
#include <future>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::AppServer;
using platform::DataPacket;
using platform::Param;
using platform::ParamType;
using platform::ProviderRequest;
using platform::Variant;
using platform::VariantArray;
using test_support::AppServerProcess;
using test_support::DemoServer;
using test_support::failureOf;
using test_support::kNoError;
using test_support::loginRequest;
using test_support::rawStub;
using test_support::withDeadline;

namespace wire = varsel::appserver::v1;

namespace {

// Expected text, compared whole, for a call without a live session. The tests meet it before a
// login, after a refused login and after the server has closed an idle session, so a change of
// wording on the server has to be repeated here.
const QString kNoSession = QStringLiteral("No hay una sesión iniciada en el servidor: inicie sesión primero.");

// Builds the request that the provider calls take. The parameters come by value and are moved in,
// so a caller can write them in place as a braced list.
ProviderRequest sql(const QString& text, std::vector<Param> params = {})
{
    ProviderRequest request;
    request.commandText = text;
    request.params = std::move(params);
    return request;
}

// The staff list request, built anew for each call so that the in-process and the network side get
// equal input. The value is a qint16 to go with the declared SmallInt type.
ProviderRequest staffOfCompanyOne()
{
    return sql(module_statements::QryLisPlanta,
               {Param{QStringLiteral("PSMCOD_EMPR"), ParamType::SmallInt, platform::ParamDirection::Input,
                      Variant(qint16{1})}});
}

// The module's connection to the network server, as start-up makes it: configured from the
// session, connected, Set_Appserver in .NET mode, then the login.
std::unique_ptr<SDCOMConnection> connectOverNetwork(const DemoServer& demo, const QString& address,
                                                    const QString& protocol = QStringLiteral("DCOM"),
                                                    const QString& user = QStringLiteral("DEMO"))
{
    // The user's launch arguments and the two globals have to be in place before
    // ConfigurarDesdeSesion runs, because the connection takes its settings from them. An empty
    // address leaves the choice of server to the class registration made by registerEndpoint.
    demo.launchAs(user, demo.credential(user));
    gStProtocolo = protocol;
    gStServidor = address;
    auto connection = std::make_unique<SDCOMConnection>();
    connection->setObjectName(QStringLiteral("DCOMCnction"));
    connection->ConfigurarDesdeSesion();
    connection->setConnected(true);
    // The bridge refuses to forward until Set_Appserver has told it the server, so this call has
    // to come before the login. invoke works on the caller's vector, since arguments may carry
    // results back, hence the named variable.
    if (protocol != QStringLiteral("DCOM")) {
        std::vector<Variant> arguments{Variant(gStProtocolo), Variant(gStServidor)};
        connection->appServer()->invoke(QStringLiteral("Set_Appserver"), arguments);
    }
    // A refused login throws out of here and the unique_ptr releases the half-made connection.
    // Tests pass this whole function to failureOf or EXPECT_NO_THROW and rely on that.
    ProgramLogin(*connection);
    return connection;
}

// A Login call with these bytes as its request, as a client without the contract sends it.
grpc::Status rawLogin(const QString& address, const std::string& bytes)
{
    // The generic stub sends a byte buffer as it is, without building or checking a protobuf
    // message first. That is how a request that does not parse, or one of millions of empty
    // fields, can reach the Login method.
    grpc::GenericStub generic(grpc::CreateChannel(address.toStdString(), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    withDeadline(context, 60);
    // The slice copies the bytes, so several threads can send from one shared string, at the price
    // of a copy for each call.
    grpc::Slice slice(bytes);
    grpc::ByteBuffer request(&slice, 1);
    grpc::ByteBuffer reply;
    // The callback runs on a gRPC thread and writes through references to this function's locals.
    // The function must therefore wait on the future before it returns, and the deadline on the
    // context ends that wait even if the server never answers.
    std::promise<grpc::Status> done;
    generic.UnaryCall(&context, "/varsel.appserver.v1.AppServer/Login", grpc::StubOptions(), &request, &reply,
                      [&](grpc::Status status) { done.set_value(status); });
    const grpc::Status status = done.get_future().get();
    EXPECT_EQ(reply.Length(), 0u) << "nothing of a refused request comes back";
    return status;
}

// A statement that only its time limit stops, as GetRecords on the session of the token:
// the call's outcome.
std::future<grpc::StatusCode> runawayStatement(wire::AppServer::Stub& stub, const std::string& token)
{
    // launch::async starts the call at once on its own thread; a deferred task would run only when
    // someone waits, and wait_for would never report it ready. The stub is held by reference and
    // must outlive the future. The destructor of such a future waits for the thread, so a future
    // declared after its stub and server is finished before they go.
    return std::async(std::launch::async, [&stub, token] {
        grpc::ClientContext context;
        withDeadline(context, 120);
        context.AddMetadata("varsel-session", token);
        wire::ProviderRequest request;
        // Six copies of one table joined without a condition multiply its row count to the sixth
        // power: a table of 100 rows would give 10^12 combinations to count. The statement
        // therefore lasts until something stops it.
        platform::net::toWire(QStringLiteral("DtsPTemporal"),
                              sql(QStringLiteral("select count(*) from bi_emple a, bi_emple b, bi_emple c, bi_emple d, bi_emple e, bi_emple f")),
                              &request);
        const auto reader = stub.GetRecords(&context, request);
        wire::PacketPage page;
        // The pages are thrown away, but they have to be read to the end: the final status of a
        // streaming call follows the last message, and Finish expects the stream to be drained.
        while (reader->Read(&page)) {
        }
        return reader->Finish().error_code();
    });
}

// Time a refusal may take on a loaded machine beyond the limit it enforces.
constexpr qint64 kStopMargin = 3000;

// The log entry that shows a GetRecords call has reached the server and is running. Tests wait for
// it before they stop or kill the process; otherwise the signal could arrive before the statement,
// and the test would check something else. The session's identifier varies, hence \S+.
const QRegularExpression kStatementUnderWay(QStringLiteral("GetRecords sesión \\S+: en curso"));

// Fixture for the tests against a real server process. The demo database is made once and shared
// by the suite, while each test starts the server processes it needs with its own options. Session
// globals and the class registration are process-wide state, so they are put back after each test.
class NetworkServer : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. As the database is shared, a test that changed
    // its rows would change what later ones read; the writes sent here are ones the server has to
    // refuse.
    static void SetUpTestSuite() { demo_ = new DemoServer(); }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }
    void TearDown() override
    {
        // A registration left behind would send the next test's connections to a server that no
        // longer runs. Most tests write none, and removing a file that is not there does no harm.
        QFile::remove(platform::ClassRegistry::filePath());
        gStProtocolo = QStringLiteral("DCOM");
        gStServidor.clear();
    }

    // Registers the report server class against a network endpoint with these options.
    static void registerEndpoint(const QString& address, const QString& options)
    {
        // The folder of the registry file may not exist yet; mkpath also succeeds when it does.
        QDir().mkpath(QFileInfo(platform::ClassRegistry::filePath()).path());
        platform::IniFile file(platform::ClassRegistry::filePath());
        const QString section = QString::fromUtf16(kReportServerClassId);
        file.writeString(section, QStringLiteral("ProgId"), QString::fromUtf16(kReportServerName));
        // The endpoint may be one address or several separated by commas, tried from the first on.
        // The options are name=value pairs separated by semicolons, such as "conexion=2; plazo=8",
        // where plazo is the call's deadline in seconds.
        file.writeString(section, QStringLiteral("Red"), address);
        file.writeString(section, QStringLiteral("Parametros"), options);
    }

    // Owned by SetUpTestSuite and TearDownTestSuite, null outside them. Being inline, it needs no
    // definition outside the class.
    static inline DemoServer* demo_ = nullptr;
};

// The in-process server supplies the expected rows and the expected error, and each mode is then
// measured against the same values. Nothing about the demo data is written down here, so it can
// grow without touching this test.
TEST_F(NetworkServer, BothModesReadTheSameRowsAndErrorsAsInProcess)
{
    AppServerProcess network(demo_->databasePath());
    const auto inProcess = demo_->connect();
    const DataPacket expected = inProcess->appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne());
    // Without rows the comparison below would hold for two empty answers and show nothing.
    ASSERT_GT(expected.rowCount(), 0u);
    // The class of the exception is compared as well as its text, because the module sees both
    // when a call fails over the network.
    QString expectedClass;
    const QString expectedError = failureOf(
        [&] { inProcess->appServer()->getRecords(QStringLiteral("DtsPTemporal"), sql(QStringLiteral("select nada from gn_empre"))); },
        &expectedClass);

    for (const QString& protocol : {QStringLiteral("DCOM"), QStringLiteral("NET")}) {
        SCOPED_TRACE(protocol.toStdString());
        const auto connection = connectOverNetwork(*demo_, network.address(), protocol);
        const std::shared_ptr<AppServer> server = connection->appServer();
        const DataPacket rows = server->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne());
        EXPECT_EQ(rows.fields, expected.fields);
        // The cells are compared inside EXPECT_TRUE, so a mismatch reports only that they differ
        // and does not print them.
        EXPECT_TRUE(rows.cells == expected.cells);
        EXPECT_EQ(rows.rowCount(), expected.rowCount());

        QString errorClass;
        EXPECT_EQ(failureOf([&] { server->getRecords(QStringLiteral("DtsPTemporal"),
                                                     sql(QStringLiteral("select nada from gn_empre"))); },
                            &errorClass),
                  expectedError);
        EXPECT_EQ(errorClass, expectedClass);

        // By-reference results and a method's own refusal.
        std::vector<Variant> company{Variant(VariantArray::of({Variant(qint32{1})}))};
        // The argument is an array inside a Variant, so this also checks that nested values cross
        // the network in a by-reference position.
        EXPECT_EQ(failureOf([&] { server->invoke(QStringLiteral("AsignaEmpresa"), company); }), kNoError);
        QString functionError;
        Variant output;
        // A remote function that does not exist is reported through the return value 1 and the
        // error text, without an exception. An unknown method name given to invoke, checked
        // further down, throws instead.
        EXPECT_EQ(ExecRemoteFunctionTS(connection.get(), QStringLiteral("NoExiste"), Variant(), output, functionError), 1);
        EXPECT_EQ(functionError, QStringLiteral("La función remota 'NoExiste' no existe en el servidor."));
        EXPECT_EQ(failureOf([&] { server->invoke(QStringLiteral("NoExiste"), company); }),
                  QStringLiteral("Nombre desconocido: NoExiste"));
    }
}

TEST_F(NetworkServer, ListLookUpsAnswerAsInProcess)
{
    AppServerProcess network(demo_->databasePath());
    const auto inProcess = demo_->connect();
    const auto connection = connectOverNetwork(*demo_, network.address());
    const Param company{QStringLiteral("PSMCOD_EMPR"), ParamType::SmallInt, platform::ParamDirection::Input, Variant(qint16{1})};
    // Makes the look-up request for a list of keys. The statement text is left empty and the
    // company and the list travel as parameters, the list as one Memo text with commas between the
    // keys.
    const auto keys = [&](const QString& list) {
        return sql(QString(), {company, Param{QStringLiteral("PLSCOD_EMPL"), ParamType::Memo,
                                              platform::ParamDirection::Input, Variant(list)}});
    };
    // An asterisk in place of a list asks for all keys; the row count checked below makes sure
    // that it finds some.
    const QString everyKey = QStringLiteral("*");
    const DataPacket expected = inProcess->appServer()->getRecords(QStringLiteral("DtsPBusNomRtemLista"), keys(everyKey));
    ASSERT_GT(expected.rowCount(), 0u);
    const DataPacket rows = connection->appServer()->getRecords(QStringLiteral("DtsPBusNomRtemLista"), keys(everyKey));
    EXPECT_EQ(rows.fields, expected.fields);
    EXPECT_TRUE(rows.cells == expected.cells);

    // The second entry is not a number. Both servers get the same list and their messages are
    // compared with each other, so the wording may change as long as both sides change together.
    const QString notANumber = QStringLiteral("1,dos");
    EXPECT_EQ(failureOf([&] { connection->appServer()->getRecords(QStringLiteral("DtsPBusNomRtemLista"), keys(notANumber)); }),
              failureOf([&] { inProcess->appServer()->getRecords(QStringLiteral("DtsPBusNomRtemLista"), keys(notANumber)); }));
}

TEST_F(NetworkServer, ChangeLogsComeBackWithTheRefusedRowsAsInProcess)
{
    AppServerProcess network(demo_->databasePath());
    const auto inProcess = demo_->connect();
    // The read gives the field descriptors the delta needs and a real row to borrow values from,
    // which is why at least one row is required.
    const DataPacket notes =
        inProcess->appServer()->getRecords(QStringLiteral("DtsPGnNotas"), sql(QStringLiteral("select * from gn_notas")));
    ASSERT_GT(notes.rowCount(), 0u);
    // A row whose key no longer exists: the server refuses it and writes nothing.
    platform::Delta delta;
    delta.fields = notes.fields;
    platform::DeltaRow gone;
    gone.kind = platform::UpdateKind::Delete;
    // Old values must stand in the order of the fields. Key columns get a value that matches no
    // row, NO-EXISTE for a text key and 987654 for another type, and the rest are copied from row
    // 0. A table with a text key and two data columns thus yields NO-EXISTE followed by the two
    // real values.
    for (std::size_t column = 0; column < notes.fields.size(); ++column) {
        const platform::FieldDescriptor& field = notes.fields[column];
        gone.oldValues.push_back(!field.key ? notes.cell(0, column)
                                 : field.type == platform::FieldType::String ? Variant(QStringLiteral("NO-EXISTE"))
                                                                             : Variant(qint32{987654}));
    }
    delta.rows = {gone};
    // The in-process server goes first. It refuses the row and so leaves the table as it was,
    // which lets the same delta be sent again over the network and meet the same state.
    const platform::ApplyResult expected = inProcess->appServer()->applyUpdates(QStringLiteral("DtsPGnNotas"), delta, -1);
    ASSERT_EQ(expected.errorCount, 1);

    const auto connection = connectOverNetwork(*demo_, network.address());
    const platform::ApplyResult result = connection->appServer()->applyUpdates(QStringLiteral("DtsPGnNotas"), delta, -1);
    EXPECT_EQ(result.errorCount, expected.errorCount);
    // Fatal on a mismatch, because the lines below index the first refusal.
    ASSERT_EQ(result.refusals.size(), 1u);
    // The row number counts from zero within the delta, so the only row sent is number 0. The
    // module needs it to match a refusal with its own change.
    EXPECT_EQ(result.refusals[0].deltaRow, 0u);
    EXPECT_EQ(result.refusals[0].message, expected.refusals[0].message);
    EXPECT_TRUE(result.refusals[0].currentValues == expected.refusals[0].currentValues);
}

// Goes through the module's proxy first and then through a raw stub. The stub is needed for the
// second half, since the proxy manages its token itself and cannot be made to send a chosen one.
TEST_F(NetworkServer, WithoutALoginEveryCallIsRefused)
{
    AppServerProcess network(demo_->databasePath());
    // The module's proxy before its login, and after a login the server refused.
    const std::shared_ptr<AppServer> fresh = platform::net::connectToNetworkServer(network.address(), {});
    // Only the credential is wrong; the user exists. The login then fails with the server's
    // refusal, and the connection object stays usable for the calls below.
    demo_->launchAs(QStringLiteral("DEMO"), QStringLiteral("no-es-la-clave"));
    gStServidor = network.address();
    SDCOMConnection refused;
    refused.ConfigurarDesdeSesion();
    EXPECT_EQ(failureOf([&] { ProgramLogin(refused); }), QStringLiteral("Error al iniciar sesión: Usuario o clave no válidos."));
    // Both connections reach the server but have no session, and they must be told the same thing
    // for each kind of call.
    for (AppServer* server : {fresh.get(), refused.appServer().get()}) {
        SCOPED_TRACE(server == fresh.get() ? "a fresh connection" : "a refused login");
        std::vector<Variant> arguments{Variant(VariantArray::of({Variant(qint32{1})}))};
        EXPECT_EQ(failureOf([&] { server->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()); }), kNoSession);
        // The session has to be checked before the statement runs. If this delete went through, it
        // would empty a table of the database shared with the other tests.
        EXPECT_EQ(failureOf([&] { server->execute(QStringLiteral("DtsPTemporal"), sql(QStringLiteral("delete from gn_conse"))); }),
                  kNoSession);
        // The delta is empty, so the refusal can only come from the missing session and not from
        // the content of the change.
        EXPECT_EQ(failureOf([&] { server->applyUpdates(QStringLiteral("DtsPGnNotas"), {}, -1); }), kNoSession);
        EXPECT_EQ(failureOf([&] { server->invoke(QStringLiteral("AsignaEmpresa"), arguments); }), kNoSession);
    }

    // Tokens the server never handed out, or handed out and ended.
    const auto stub = rawStub(network.address());
    wire::LoginReply login;
    {
        // A ClientContext serves a single call, so each call gets a new one; the braces end its
        // life before the next.
        grpc::ClientContext context;
        withDeadline(context);
        ASSERT_TRUE(stub->Login(&context, loginRequest(QStringLiteral("DEMO"), demo_->credential(QStringLiteral("DEMO"))), &login).ok());
        ASSERT_FALSE(login.session_token().empty());
    }
    // Changes the last character and is sure to produce a different token: one ending in 0 then
    // ends in 1, any other then ends in 0. The check above that the token is not empty is needed,
    // because back() on an empty string is undefined.
    std::string tampered = login.session_token();
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    // A token that is one character off, one of another length and the rest must get the same
    // status, so the answer does not tell how close a token came.
    for (const std::string& token : {std::string(), std::string(96, '0'), tampered, std::string("x")}) {
        grpc::ClientContext context;
        withDeadline(context);
        context.AddMetadata("varsel-session", token);
        wire::InvokeRequest request;
        request.set_method("BuscarFechaServidor");
        wire::InvokeReply reply;
        EXPECT_EQ(stub->Invoke(&context, request, &reply).error_code(), grpc::StatusCode::UNAUTHENTICATED) << token;
    }
    // Sends an Invoke with the token of the raw login and returns only the status code. It is used
    // before and after the logout, with nothing changed but the state of the session on the
    // server.
    const auto call = [&](const std::string& method) {
        grpc::ClientContext context;
        withDeadline(context);
        context.AddMetadata("varsel-session", login.session_token());
        wire::InvokeRequest request;
        request.set_method(method);
        wire::InvokeReply reply;
        return stub->Invoke(&context, request, &reply).error_code();
    };
    // Shows that the method and the token are good, so the refusal after the logout can be put
    // down to the logout alone.
    EXPECT_EQ(call("BuscarFechaServidor"), grpc::StatusCode::OK);
    {
        grpc::ClientContext context;
        withDeadline(context);
        context.AddMetadata("varsel-session", login.session_token());
        wire::LogoutReply reply;
        EXPECT_TRUE(stub->Logout(&context, wire::LogoutRequest(), &reply).ok());
    }
    EXPECT_EQ(call("BuscarFechaServidor"), grpc::StatusCode::UNAUTHENTICATED);
}

TEST_F(NetworkServer, GarbageAndOversizedMessagesAreRefusedAndTheServerGoesOn)
{
    // The limit is lowered to 64 KiB so that a modest statement already exceeds it, while the
    // logins and the short queries below stay well under it.
    AppServerProcess network(demo_->databasePath(), {QStringLiteral("--max-message-size"), QStringLiteral("65536")});
    const QString host = network.address().section(u':', 0, 0);
    const auto port = static_cast<quint16>(network.address().section(u':', 1).toUInt());

    // Bytes that are not HTTP/2 at all, and an HTTP/2 preface followed by nonsense.
    for (const std::string& garbage : {std::string(4096, '\xff'), "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + std::string(512, '\x07')}) {
        SCOPED_TRACE(testing::Message() << garbage.size() << " bytes of garbage");
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, host.toLatin1().constData(), &server.sin_addr);
        ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
        // MSG_NOSIGNAL makes a send on a connection the server has already closed return an error.
        // Without it the process would get SIGPIPE and the whole test program would end.
        EXPECT_EQ(::send(socket, garbage.data(), garbage.size(), MSG_NOSIGNAL), static_cast<ssize_t>(garbage.size()));
        // The receive below blocks until the server answers or closes, so the next round starts
        // only after the server has dealt with these bytes.
        char answer[256];
        ::recv(socket, answer, sizeof answer, 0); // whatever the server says before it hangs up
        ::close(socket);
    }

    // A message that does not parse as the method's request.
    EXPECT_FALSE(rawLogin(network.address(), "\x0a\xff\xff\xff\xff\x0f garbage").ok());

    // Larger than the server takes: refused before it reaches a session.
    const auto connection = connectOverNetwork(*demo_, network.address());
    // 100000 letters take 100000 bytes in UTF-8, above the 65536 the server was started with.
    const ProviderRequest oversized = sql(QString(100000, u'x'));
    EXPECT_EQ(failureOf([&] { connection->appServer()->getRecords(QStringLiteral("DtsPTemporal"), oversized); }),
              QStringLiteral("El mensaje excede el tamaño que admite el servidor de aplicaciones en %1.").arg(network.address()));

    // Still serving, the same session included.
    EXPECT_TRUE(network.running());
    // Uses the connection whose call was just refused: an oversized message must cost the caller
    // that one call and not the session.
    EXPECT_EQ(connection->appServer()->getRecords(QStringLiteral("DtsPGnUempr"), sql(QStringLiteral("select cod_empr from gn_uempr")))
                  .fields.size(),
              1u);
    EXPECT_NO_THROW(connectOverNetwork(*demo_, network.address()));
}

// A second user who makes empty calls one after another while another one's calls run:
// how many were answered, and whether any failed.
class SecondUser {
public:
    // Logs in on the constructing thread and starts the calls afterwards. The token is written
    // before the thread exists and is only read from then on, so it needs no lock. EXPECT is used
    // because the ASSERT macros return from the function, which a constructor does not allow.
    SecondUser(const QString& address, const QString& credential) : stub_(rawStub(address))
    {
        grpc::ClientContext context;
        withDeadline(context);
        wire::LoginReply login;
        EXPECT_TRUE(stub_->Login(&context, loginRequest(QStringLiteral("DEMO"), credential), &login).ok());
        token_ = login.session_token();
        calls_ = std::thread([this] {
            // The flag is looked at between calls, so a stop takes effect once the call under way
            // has ended, at the latest by its deadline.
            while (!done_) {
                grpc::ClientContext call;
                withDeadline(call);
                call.AddMetadata("varsel-session", token_);
                wire::InvokeRequest request;
                request.set_method("BuscarFechaServidor");
                wire::InvokeReply reply;
                // A failed call raises both counters, failures first. answered() therefore counts
                // calls that came to an end, and failed() has to be checked beside it.
                if (!stub_->Invoke(&call, request, &reply).ok())
                    ++failed_;
                ++answered_;
            }
        });
    }
    int answered() const { return answered_; }
    int failed() const { return failed_; }
    // The flag must be set before the join, or the loop would never end. The join must happen here
    // too: destroying a thread that is still joinable ends the program, and the loop uses the
    // other members.
    ~SecondUser()
    {
        done_ = true;
        calls_.join();
    }

private:
    std::unique_ptr<wire::AppServer::Stub> stub_;
    std::string token_;
    // The counters and the flag are touched by the test's thread and by the calling thread at
    // once, hence atomics.
    std::atomic<bool> done_{false};
    std::atomic<int> answered_{0};
    std::atomic<int> failed_{0};
    std::thread calls_;
};

TEST_F(NetworkServer, HostileCallsAreBoundedWhileAnotherUserIsAnswered)
{
    constexpr int kStatementMs = 1000;
    // One second for a statement and 1 MiB for an answer. The cases below are sized against these
    // two values, so they have to change together with the messages that quote them.
    AppServerProcess network(demo_->databasePath(), {QStringLiteral("--statement-timeout"), QString::number(kStatementMs),
                                                     QStringLiteral("--max-answer-size"), QStringLiteral("1048576")});
    const auto hostile = connectOverNetwork(*demo_, network.address());
    // Declared after the server, so it is destroyed first and its thread has stopped before the
    // process goes away.
    SecondUser other(network.address(), demo_->credential(QStringLiteral("DEMO")));
    const int answeredBefore = other.answered();

    // First, a pattern of 998 letters that ends in a b the text lacks: it is tried at about a
    // million positions, some 10^9 comparisons a row, until the time limit. Second, rows of 500000
    // bytes, each allowed, of which the third takes the answer to 1500000 and past 1048576. Third,
    // a single value of 2000000 bytes. Fourth, 10000 nested parentheses against a maximum of 200.
    // Each must name its own limit.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"select printf('%.*c', 1000000, 'a') like '%' || printf('%.*c', 998, 'a') || 'b' as x from gn_empre"_qs,
         u"La sentencia superó el tiempo máximo de ejecución permitido (1000 ms)."_qs},
        {u"select printf('%.*c', 500000, 'a') as x from bi_emple"_qs,
         u"La respuesta de la consulta supera el tamaño máximo permitido (1 MB); restrinja la selección."_qs},
        {u"select printf('%.*c', 1000000, 'a') || printf('%.*c', 1000000, 'a') as x from gn_empre"_qs,
         u"Un texto o un dato binario de la sentencia supera el tamaño máximo permitido (1048576 bytes)."_qs},
        {u"select count(*) as n from gn_empre where "_qs + QString(10000, u'(') + u"1 = 1"_qs + QString(10000, u')'),
         u"La sentencia SQL anida demasiados paréntesis (el máximo es 200)."_qs},
    };
    for (const auto& [text, refusal] : cases) {
        // The trace shows only the first 80 characters, as the nested statement runs to over
        // 20000.
        SCOPED_TRACE(text.left(80).toStdString());
        // A structured binding cannot be captured by a lambda in C++17, so the lambda below uses
        // this reference.
        const QString& statement = text;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failureOf([&] { hostile->appServer()->getRecords(QStringLiteral("DtsPGnUempr"), sql(statement)); }),
                  refusal);
        // The bound is 1000 + 3000 = 4000 ms, for the cases refused before they run as well as for
        // the one that uses up its time.
        EXPECT_LE(clock.elapsed(), kStatementMs + kStopMargin);
    }
    // The other user was answered while they ran, the one that ran for its whole limit included.
    EXPECT_GT(other.answered(), answeredBefore) << "the other user waited for the hostile calls";

    // Four login requests at once, before any session, of eight million empty arguments
    // each: in the contract's bytes, field 1 with no content eight million times.
    std::string huge;
    huge.reserve(16000000);
    // Two bytes a round make 16000000 in all: 0x0a marks field 1 as length-delimited and 0x00
    // gives it length zero. The length passed to append is needed because the zero byte would
    // otherwise end the literal.
    for (int i = 0; i < 8000000; ++i)
        huge.append("\x0a\x00", 2);
    // The tasks hold the big string by reference. The vector is declared after it, so the futures
    // are waited for before the string is destroyed, even if the test ends early.
    std::vector<std::future<grpc::Status>> logins;
    for (int i = 0; i < 4; ++i)
        logins.push_back(std::async(std::launch::async, [&] { return rawLogin(network.address(), huge); }));
    for (auto& login : logins) {
        const grpc::Status status = login.get();
        // Code and text together show that the login's own size check turned the request away, and
        // not a failed parse or a lost connection.
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
        EXPECT_EQ(status.error_message(), "La solicitud es demasiado grande para un inicio de sesión.");
    }
    // None of the other user's calls failed meanwhile, nor waited out its deadline; how
    // long they took is for the benchmarks (bench/limits_bench).
    EXPECT_EQ(other.failed(), 0);
    // The raw requests come to 4 x 16 = 64 MB. Unpacked, they would hold 32 million arguments, and
    // at 8 bytes for a pointer to each that is already 256 MB, so staying below 200 means they
    // were refused before being unpacked.
    EXPECT_LT(network.peakMegabytes(), 200.0);
}

TEST_F(NetworkServer, AListOfServersServesFromTheFirstThatAnswersAndAskingStopsWhenNoneDoes)
{
    // Started only to get a real address and then killed, which leaves a port where nobody
    // listens. It comes first in the list, so a connection can succeed only by moving on to the
    // second entry.
    AppServerProcess gone(demo_->databasePath());
    const QString goneAddress = gone.address();
    gone.stop(SIGKILL);
    AppServerProcess network(demo_->databasePath());
    registerEndpoint(goneAddress + QStringLiteral(", ") + network.address(),
                     QStringLiteral("conexion=2; plazo=60; reintento=1"));
    // With no address given, the connection goes by the registered list.
    const auto connection = connectOverNetwork(*demo_, QString());
    const std::shared_ptr<AppServer> server = connection->appServer();
    EXPECT_GT(server->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()).rowCount(), 0u);

    // With no server left, a reading call asks for as long as it may go on asking, not
    // for its whole deadline; a remote function, which may change data, is not even sent.
    network.stop(SIGKILL);
    QElapsedTimer clock;
    clock.start();
    std::vector<Variant> none;
    // With both servers dead, either address may be the last one tried, so the message may name
    // either.
    const QString unavailable = QStringLiteral("El servidor RPC no está disponible en el equipo %1.");
    const QString failure = failureOf([&] { server->invoke(QStringLiteral("BuscarFechaServidor"), none); });
    EXPECT_TRUE(failure == unavailable.arg(goneAddress) || failure == unavailable.arg(network.address()))
        << failure.toStdString();
    // Half of the registered deadline of 60 seconds: a call that waited out its whole deadline
    // would fail here.
    EXPECT_LT(clock.elapsed(), 30000);
    // Bounds 0 to 0 give an array of one element, the name of the remote function to run.
    VariantArray request = VariantArray::create(0, 0);
    request[0] = Variant(QStringLiteral("VersionServidor"));
    std::vector<Variant> generic{Variant(request), Variant()};
    const QString notSent = failureOf([&] { server->invoke(QStringLiteral("Generic"), generic); });
    EXPECT_TRUE(notSent == unavailable.arg(goneAddress) || notSent == unavailable.arg(network.address()))
        << notSent.toStdString();
}

TEST_F(NetworkServer, AServerThatDiesOrStallsFailsTheCallWithinItsDeadline)
{
    // A registration with the endpoint and short deadlines: the module on the local computer.
    AppServerProcess network(demo_->databasePath());
    // The deadline covers the login too, which on a loaded machine may take a few seconds.
    registerEndpoint(network.address(), QStringLiteral("conexion=2; plazo=8"));
    const auto connection = connectOverNetwork(*demo_, QString());
    const std::shared_ptr<AppServer> server = connection->appServer();

    // A suspended process keeps its connections open and simply stays silent, so nothing tells the
    // client of trouble and only the deadline can end the call.
    network.suspend();
    QElapsedTimer clock;
    clock.start();
    std::vector<Variant> none;
    EXPECT_EQ(failureOf([&] { server->invoke(QStringLiteral("BuscarFechaServidor"), none); }),
              QStringLiteral("El servidor de aplicaciones en %1 no respondió en 8 segundos.").arg(network.address()));
    // The 8 seconds of the registration and 4 more for a loaded machine.
    EXPECT_LT(clock.elapsed(), 12000);
    // The server has to run again before the login below, which would otherwise wait for an answer
    // in vain.
    network.resume();

    // Killed while it works on a long statement: the call fails at once, long before its
    // deadline, once the server has it.
    const auto stub = rawStub(network.address());
    // A raw login is used here because its calls carry a deadline far longer than the module's
    // registered 8 seconds. A prompt failure then comes from the broken connection and not from a
    // deadline.
    wire::LoginReply login;
    {
        grpc::ClientContext context;
        withDeadline(context, 120);
        ASSERT_TRUE(stub->Login(&context, loginRequest(QStringLiteral("DEMO"), demo_->credential(QStringLiteral("DEMO"))), &login).ok());
    }
    auto call = runawayStatement(*stub, login.session_token());
    ASSERT_TRUE(network.waitForLog(kStatementUnderWay)) << network.log().toStdString();
    network.stop(SIGKILL);
    // Checked before get(), which would block without a limit if the call were still under way.
    ASSERT_EQ(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The status for a lost connection; a call that ran out of time would give DEADLINE_EXCEEDED.
    EXPECT_EQ(call.get(), grpc::StatusCode::UNAVAILABLE) << network.log().toStdString();

    // A server that is not there any more: the connection's own message, within the connect deadline.
    clock.restart();
    SDCOMConnection again;
    // The object name is part of the message expected below.
    again.setObjectName(QStringLiteral("DCOMCnction"));
    again.ConfigurarDesdeSesion();
    EXPECT_EQ(failureOf([&] { again.setConnected(true); }),
              QStringLiteral("SDCOM DCOMCnction. Non successful connection Server!\r\rComputerName: LocalMachine\r"
                             "Server Name: KPsLista.KPsListaDmr\r\rError message:\r"
                             "El servidor RPC no está disponible en el equipo %1.")
                  .arg(network.address()));
    // The registration allows 2 seconds to connect; the rest is margin.
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST_F(NetworkServer, IdleSessionsCloseAndTheLimitHolds)
{
    // The limits come from a settings file; the command line wins over it.
    QTemporaryDir folder;
    QFile settings(folder.filePath(QStringLiteral("appserver.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[varsel-appserver]\nmax-sessions = 1\nidle-timeout = 600\n");
    // Closing writes the buffered text out, so the server finds the complete file when it starts.
    settings.close();
    // The two settings prove different things. A session maximum of 1 stands only in the file, so
    // the refusal below shows the file was read; the idle time is 600 in the file and 2 on the
    // command line, so a session closed within the test shows which one wins.
    AppServerProcess network(demo_->databasePath(), {QStringLiteral("--config"), settings.fileName(),
                                                     QStringLiteral("--idle-timeout"), QStringLiteral("2")});
    const auto first = connectOverNetwork(*demo_, network.address());
    // The first session holds the only place. This login has to be tried right away, before the
    // first one has been idle for 2 seconds and gives its place up.
    EXPECT_EQ(failureOf([&] { connectOverNetwork(*demo_, network.address()); }),
              QStringLiteral("El servidor de aplicaciones no admite más sesiones (máximo 1)."));
    ASSERT_TRUE(network.waitForLog(QRegularExpression(QStringLiteral("1 sesiones inactivas cerradas"))));
    std::vector<Variant> none;
    // A session the server closed looks to its client the same as one that never was.
    EXPECT_EQ(failureOf([&] { first->appServer()->invoke(QStringLiteral("BuscarFechaServidor"), none); }), kNoSession);
    // The idle one went, so a new login has room.
    EXPECT_NO_THROW(connectOverNetwork(*demo_, network.address()));
}

TEST_F(NetworkServer, SigtermStopsCleanlyAndTheLogHoldsNoCredential)
{
    AppServerProcess network(demo_->databasePath());
    const QString credential = demo_->credential(QStringLiteral("DEMO"));
    // This login goes through the raw stub because the test needs to know the token to look for it
    // in the log.
    const auto stub = rawStub(network.address());
    grpc::ClientContext context;
    withDeadline(context);
    wire::LoginReply login;
    ASSERT_TRUE(stub->Login(&context, loginRequest(QStringLiteral("DEMO"), credential), &login).ok());
    const auto connection = connectOverNetwork(*demo_, network.address());
    // Stopped with a session of each kind still open; they must not keep the server from ending
    // with exit code 0.
    EXPECT_EQ(network.stop(SIGTERM), 0);
    // Read after the stop, so that what the server writes while shutting down is searched too.
    const QString log = network.log();
    // Makes sure the log has content about sessions; in an empty log the two searches below would
    // find nothing and prove nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("sesión"))) << log.toStdString();
    EXPECT_FALSE(log.contains(credential)) << log.toStdString();
    // The search starts at the 33rd character, so the log may show the beginning of a token but
    // not its remainder.
    EXPECT_FALSE(log.contains(QString::fromStdString(login.session_token()).mid(32)));
}

// The statement limit of 600000 ms is ten minutes, far beyond the test, so only the shutdown can
// end the statement.
TEST_F(NetworkServer, SigtermStopsTheServerDuringAStatementThatRunsAway)
{
    // A grace period of a second, past which the stop cancels the call.
    AppServerProcess network(demo_->databasePath(), {QStringLiteral("--statement-timeout"), QStringLiteral("600000"),
                                                     QStringLiteral("--shutdown-grace"), QStringLiteral("1")});
    const auto stub = rawStub(network.address());
    wire::LoginReply login;
    {
        grpc::ClientContext context;
        withDeadline(context, 120);
        ASSERT_TRUE(stub->Login(&context, loginRequest(QStringLiteral("DEMO"), demo_->credential(QStringLiteral("DEMO"))), &login).ok());
    }
    auto call = runawayStatement(*stub, login.session_token());
    ASSERT_TRUE(network.waitForLog(kStatementUnderWay)) << network.log().toStdString();
    QElapsedTimer clock;
    clock.start();
    // Cancelling a call after the grace period still counts as an orderly stop, with exit code 0.
    EXPECT_EQ(network.stop(SIGTERM), 0) << network.log().toStdString();
    // A second for the calls under way, then the stop.
    EXPECT_LE(clock.elapsed(), 1000 + kStopMargin);
    ASSERT_EQ(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Any failure will do; what matters is that the client is not given a result for a statement
    // that was cut off.
    EXPECT_NE(call.get(), grpc::StatusCode::OK);
}

TEST_F(NetworkServer, WrongLoginsInARowMakeTheNextWaitWithoutHoldingUpOtherCalls)
{
    AppServerProcess network(demo_->databasePath());
    // Logged in before the failures begin, so that it stands for a client already at work while
    // the user's logins are held back.
    const auto working = connectOverNetwork(*demo_, network.address());
    const auto stub = rawStub(network.address());
    const QString credential = demo_->credential(QStringLiteral("DEMO"));
    // Reduces a login to one text. A wrong credential is not an error of the call: the server
    // answers OK with an empty token, which becomes "rechazado". A login turned away without a
    // check fails the call, and its message is returned as it is.
    const auto login = [&](const QString& given) {
        grpc::ClientContext context;
        withDeadline(context);
        wire::LoginReply reply;
        const grpc::Status status = stub->Login(&context, loginRequest(QStringLiteral("DEMO"), given), &reply);
        if (!status.ok())
            return QString::fromStdString(status.error_message());
        return reply.session_token().empty() ? QStringLiteral("rechazado") : QStringLiteral("aceptado");
    };
    const QString waitText = QStringLiteral("Demasiados inicios de sesión fallidos: vuelva a intentarlo dentro de 1 segundos.");
    // The order matters, as the server counts failures in a row: two wrong credentials are checked
    // and refused, and from then on the next attempts are turned away, whatever they contain.
    const struct {
        QString credential;
        QString outcome;
    } attempts[] = {
        {QStringLiteral("no-es-la-clave"), QStringLiteral("rechazado")},
        {QStringLiteral("tampoco-es-la-clave"), QStringLiteral("rechazado")},
        // Turned away unchecked until the pause is over, the right credential too.
        {QStringLiteral("otra-clave-mas"), waitText},
        {credential, waitText},
    };
    for (const auto& [given, outcome] : attempts)
        EXPECT_EQ(login(given), outcome) << given.toStdString();
    // Other clients' calls go on meanwhile.
    std::vector<Variant> none;
    EXPECT_EQ(failureOf([&] { working->appServer()->invoke(QStringLiteral("BuscarFechaServidor"), none); }), kNoError);

    // The user gets in once the pause is over, a few seconds at most.
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    // Asks again every 50 ms while the answer is still the waiting text. For the loop to end in
    // time, attempts that were turned away must not lengthen the pause. The 10 seconds keep the
    // test from hanging, and the stricter bound of 5 is checked afterwards.
    while ((outcome = login(credential)) == waitText && clock.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_EQ(outcome, QStringLiteral("aceptado"));
    EXPECT_LT(clock.elapsed(), 5000);

    const QString log = network.log();
    // Two in a row, although more were sent: attempts that were turned away unchecked do not add
    // to the count.
    EXPECT_TRUE(log.contains(QStringLiteral("inicio de sesión de DEMO rechazado (1), 2 seguidos"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("inicio de sesión de DEMO no atendido"))) << log.toStdString();
    for (const QString& secret : {QStringLiteral("no-es-la-clave"), QStringLiteral("otra-clave-mas"), credential})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(NetworkServer, GuessesSentSideBySideAreCountedAsTheyComeAndHashOnlyAFewAtATime)
{
    AppServerProcess network(demo_->databasePath());
    constexpr int kGuessers = 32;
    std::vector<std::future<QString>> guesses;
    for (int guess = 0; guess < kGuessers; ++guess) {
        // The number is captured by value because the loop goes on changing it while the threads
        // run. Each guess uses its own stub and its own text, so no two requests are alike.
        guesses.push_back(std::async(std::launch::async, [&, guess] {
            const auto stub = rawStub(network.address());
            grpc::ClientContext context;
            withDeadline(context, 60);
            wire::LoginReply reply;
            const grpc::Status status =
                stub->Login(&context, loginRequest(QStringLiteral("DEMO"), QStringLiteral("clave-%1").arg(guess)), &reply);
            // All guesses are wrong, so an answer that is OK can only mean a credential that was
            // checked and refused.
            return status.ok() ? QStringLiteral("rechazado") : QString::fromStdString(status.error_message());
        }));
    }
    std::map<QString, int> outcomes;
    // Only the text before the first colon serves as key. The remainder can hold a number of
    // seconds, which would spread one kind of refusal over several entries.
    for (auto& guess : guesses)
        ++outcomes[guess.get().section(u':', 0, 0)];
    // No more than one computer may have under way were checked; the others were turned
    // away unchecked, by the logins under way or by the failures before them.
    EXPECT_GE(outcomes[QStringLiteral("rechazado")], 1);
    // This bounds the memory as well: four checks of 64 MiB take 256 MiB, under the limit below,
    // while 32 at once would need 2 GiB.
    EXPECT_LE(outcomes[QStringLiteral("rechazado")], 4);
    // The three kinds must add up to all 32, so that a lost connection or an expired deadline
    // cannot pass unnoticed. A kind that did not occur counts as 0, as the map's operator[]
    // creates it.
    EXPECT_EQ(outcomes[QStringLiteral("rechazado")] + outcomes[QStringLiteral("Demasiados inicios de sesión fallidos")]
                  + outcomes[QStringLiteral("Demasiados inicios de sesión a la vez")],
              kGuessers);
    // Each check hashes with 64 MiB; a few at a time.
    EXPECT_LT(network.peakMegabytes(), 450.0);
}

TEST_F(NetworkServer, TheBridgeForwardsOnlyOnceToldWhereAndFailsAtOnceForAServerThatIsNotThere)
{
    // Made directly from its class, without a connection object, so that it can be called before
    // anyone has told it the server.
    const std::shared_ptr<AppServer> bridge =
        platform::createRemoteObject(QString::fromUtf16(kReportServerClassIdNet), QString());
    EXPECT_EQ(failureOf([&] { bridge->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()); }),
              QStringLiteral("El puente del servidor de reportes no sabe a qué servidor reenviar: falta Set_Appserver."));

    // A port nobody listens on: a server that stopped.
    QString gone;
    {
        // Run just long enough to learn a free port; the end of the block stops the process and
        // the address outlives it.
        AppServerProcess network(demo_->databasePath());
        gone = network.address();
    }
    std::vector<Variant> arguments{Variant(QStringLiteral("NET")), Variant(gone)};
    QElapsedTimer clock;
    clock.start();
    // Set_Appserver already tries to reach the server, so a wrong address shows here and not at
    // the first call for data.
    EXPECT_EQ(failureOf([&] { bridge->invoke(QStringLiteral("Set_Appserver"), arguments); }),
              QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(gone));
    // Refused at once, not at the end of the connect deadline.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(NetworkServer, WrongSettingsAndABusyPortStopTheProgramWithTheReason)
{
    AppServerProcess busy(demo_->databasePath());
    // Each entry holds the arguments added to a valid command line and the part of the message
    // that must name the reason.
    const struct {
        QStringList arguments;
        QString reason;
    } cases[] = {
        {{QStringLiteral("--max-sesiones"), QStringLiteral("3")}, QStringLiteral("Opción desconocida: --max-sesiones")},
        {{QStringLiteral("--threads"), QStringLiteral("0")}, QStringLiteral("Valor no válido para threads")},
        {{QStringLiteral("--tls-cert"), QStringLiteral("server.pem")}, QStringLiteral("TLS necesita el certificado")},
        {{QStringLiteral("--database"), QStringLiteral("sqlite:/no/existe.db")},
         QStringLiteral("No existe la base de datos /no/existe.db")},
        // A second server on the port of the first would share it and split the clients.
        {{QStringLiteral("--listen"), busy.address()},
         QStringLiteral("No se pudo escuchar en %1: el puerto ya está en uso (¿otro varsel-appserver?).").arg(busy.address())},
        {{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:nada")},
         QStringLiteral("No se pudo escuchar en 127.0.0.1:nada: la dirección no es válida.")},
    };
    for (const auto& [arguments, reason] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess program;
        // Valid defaults come first and the case's arguments after them. Where a case repeats
        // --listen or --database, the later value has to win, or the program would start normally.
        program.start(AppServerProcess::program(),
                      QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                                  QStringLiteral("sqlite:") + demo_->databasePath()}
                          + arguments);
        // Still running after 30 seconds means the setting was accepted. The process is then
        // killed and waited for, since a QProcess must not be destroyed while its program runs,
        // and the remaining cases still get their turn.
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << "started";
            continue;
        }
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QString log = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(log.contains(reason)) << log.toStdString();
    }
    // The first one goes on serving.
    EXPECT_NO_THROW(connectOverNetwork(*demo_, busy.address()));
}

TEST_F(NetworkServer, SilentConnectionsPastTheDescriptorLimitKeepNobodyOutAndAreClosed)
{
    // The last argument limits the server to 128 open descriptors, so that a few hundred
    // connections are enough to exhaust them.
    AppServerProcess network(demo_->databasePath(), {QStringLiteral("--max-sessions"), QStringLiteral("4")}, 128);
    const auto before = connectOverNetwork(*demo_, network.address());
    // Taken with one session open and before the flood; the figure is compared again at the end to
    // see that the descriptors came back.
    const int descriptors = network.openDescriptors();

    // Far more connections than the server has descriptors, held open without a word.
    const QString host = network.address().section(u':', 0, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<quint16>(network.address().section(u':', 1).toUInt()));
    inet_pton(AF_INET, host.toLatin1().constData(), &server.sin_addr);
    std::vector<int> flood;
    // 300 connections against 128 descriptors. A connect succeeds as soon as the kernel has
    // completed the handshake, so connections beyond those the server can accept wait in its
    // backlog.
    for (int count = 0; count < 300; ++count) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(socket, 0);
        ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
        flood.push_back(socket);
    }
    // Waits until the server has begun to close silent connections; the new client below depends
    // on the room this makes.
    EXPECT_TRUE(network.waitForLog(QRegularExpression(QStringLiteral("conexiones sin saludo cerradas"))));
    // The session already open keeps its connection and its descriptors.
    EXPECT_GT(before->appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()).rowCount(), 0u);
    // A new client takes the place of a silent one.
    const auto during = connectOverNetwork(*demo_, network.address());
    EXPECT_GT(during->appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()).rowCount(), 0u);

    // Every silent connection is closed by the server within its few seconds, those it kept
    // and those the backlog held: each reads its end.
    int closed = 0;
    // Polls up to 30 seconds for each socket. A receive of 0 is an orderly close and a negative
    // one a reset, and both count as the end. A byte received would not count, so the server must
    // close without having sent anything.
    for (const int socket : flood) {
        pollfd end{socket, POLLIN, 0};
        char byte = 0;
        if (::poll(&end, 1, 30000) == 1 && ::recv(socket, &byte, 1, 0) <= 0)
            ++closed;
        ::close(socket);
    }
    EXPECT_EQ(closed, static_cast<int>(flood.size()));
    // The flood's descriptors are back; a few of the sessions' own may come and go.
    ASSERT_TRUE(network.waitForDescriptors(descriptors + 8)) << network.openDescriptors() << " open, " << descriptors << " before";
    // With the flood gone a new login has to work as usual, which also shows that the session
    // maximum of 4 was not used up by silent connections.
    const auto after = connectOverNetwork(*demo_, network.address());
    EXPECT_GT(after->appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()).rowCount(), 0u);
    EXPECT_TRUE(network.running());
}

TEST_F(NetworkServer, OverTlsTheModuleTrustsTheServerCertificateAndPlainTextIsRefused)
{
    QTemporaryDir folder;
    const QString certificate = folder.filePath(QStringLiteral("server.pem"));
    const QString key = folder.filePath(QStringLiteral("server.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), certificate});
    // The openssl program has to be found on the path; without it the test fails here and is not
    // skipped.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    AppServerProcess network(demo_->databasePath(), {QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"), key});
    // As the certificate signed itself, the same file serves the server as its identity and the
    // client as the root it trusts.
    registerEndpoint(network.address(), QStringLiteral("tls=") + certificate + QStringLiteral("; conexion=2"));
    const auto connection = connectOverNetwork(*demo_, QString());
    EXPECT_GT(connection->appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), staffOfCompanyOne()).rowCount(), 0u);

    // Options without TLS, with a connect limit of 2 seconds because no usable connection will
    // come about. To the client this looks the same as a server that is not there, hence the same
    // message.
    platform::net::ClientOptions plain;
    plain.connectMilliseconds = 2000;
    EXPECT_EQ(failureOf([&] { platform::net::connectToNetworkServer(network.address(), plain); }),
              QStringLiteral("El servidor RPC no está disponible en el equipo %1.").arg(network.address()));
}

} // namespace
