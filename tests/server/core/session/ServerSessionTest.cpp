// The report application server as the module reaches it: the in-process library found
// through the class registry, a real login, and the guards every provider call passes.

#include "support/Failures.h"
#include "support/server/DemoServerSuite.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"
#include "platform/errors/errors.h"

#include <QFile>

#include <gtest/gtest.h>

using test_support::failureOf;

#include <functional>

using platform::AppServer;
using platform::DataPacket;
using platform::Param;
using platform::ProviderRequest;
using platform::Variant;
using platform::VariantArray;
using test_support::DemoServer;

namespace {

// Each provider call in these tests goes through this helper. The parameter list defaults to empty
// and is moved into the request, so a statement without parameters needs only its text.
ProviderRequest sql(const QString& text, std::vector<Param> params = {})
{
    ProviderRequest request;
    request.commandText = text;
    request.params = std::move(params);
    return request;
}

// A connection whose server object exists but on which nobody logged in.
std::shared_ptr<AppServer> unauthenticated(const DemoServer& server)
{
    // The user must be launched before ConfigurarDesdeSesion runs, the same order as in the login
    // tests below. No ProgramLogin follows, and that is what leaves the server without a session.
    server.launchAs(QStringLiteral("DEMO"), QString());
    SDCOMConnection connection;
    connection.ConfigurarDesdeSesion();
    // The shared pointer keeps the server object alive after the local connection goes out of
    // scope here.
    return connection.appServer();
}

// Adds nothing to its base and only names the suite. The tests take server_ from the base, and
// those that write compare against counts read beforehand instead of fixed numbers.
class ServerSession : public test_support::DemoServerSuite {};

TEST_F(ServerSession, RightCredentialLogsInWithTheUsersCompaniesAndPermissions)
{
    const auto connection = server_->connect(QStringLiteral("MGOMEZ"));
    // A connection from connect() can already call the server, as the AsignaEmpresa test shows by
    // invoking without this step. The login is made again here to get at its LoginResult.
    const LoginResult login = ProgramLogin(*connection);
    EXPECT_EQ(login.result, 0);
    EXPECT_EQ(login.response.motor, server_->engineCode());
    EXPECT_TRUE(login.response.tieneEmpresas);
    // The companies arrive as one text with commas between the codes, so the order and the absence
    // of spaces are part of what is checked.
    EXPECT_EQ(login.response.codigosEmpresas, QStringLiteral("1,2"));
    EXPECT_EQ(login.response.permisos, QStringLiteral("1CSSNNNNNN"));
    EXPECT_EQ(login.response.formatoFecha, QStringLiteral("dd/mm/yyyy"));
    EXPECT_GE(login.response.cantidadHilos, 1);
    EXPECT_FALSE(login.response.bloqueado);
}

// A wrong credential, an unknown user and a missing credential must give exactly the same message.
// If one of them differed, the answer would tell the caller whether the user exists.
TEST_F(ServerSession, WrongOrUnknownLoginIsResultOneWithTheSameTextAndNoSession)
{
    for (const auto& [user, credential] : {std::pair{QStringLiteral("MGOMEZ"), QStringLiteral("no-es-la-clave")},
                                           std::pair{QStringLiteral("NOEXISTE"), QStringLiteral("no-es-la-clave")},
                                           std::pair{QStringLiteral("MGOMEZ"), QString()}}) {
        SCOPED_TRACE(user.toStdString() + "/" + credential.toStdString());
        server_->launchAs(user, credential);
        SDCOMConnection connection;
        connection.ConfigurarDesdeSesion();
        // failureOf gives back the text of the error, or "(no error)" when the call goes through.
        // The whole message is compared here, prefix included.
        EXPECT_EQ(failureOf([&] { ProgramLogin(connection); }),
                  QStringLiteral("Error al iniciar sesión: Usuario o clave no válidos."));
        // The failed login must not leave a session on the same connection. "select 1" reads no
        // table, so a missing table cannot be the cause of the error. Any error will do; its text
        // is not checked.
        EXPECT_NE(failureOf([&] { connection.appServer()->getRecords(QStringLiteral("DtsPTemporal"),
                                                                     sql(QStringLiteral("select 1"))); }),
                  QStringLiteral("(no error)"));
    }
}

TEST_F(ServerSession, ABlockedUserHearsWhyButGetsNoSession)
{
    const auto server = unauthenticated(*server_);
    server_->launchAs(QStringLiteral("OBELTRAN"), server_->credential(QStringLiteral("OBELTRAN")));
    SDCOMConnection connection;
    connection.ConfigurarDesdeSesion();
    // Unlike a wrong credential, a blocked user does not make ProgramLogin throw. It returns
    // normally, with bloqueado set and the reason in mensajeBloqueo, so a caller has to look at
    // the flag and not rely on an exception.
    const LoginResult login = ProgramLogin(connection);
    EXPECT_TRUE(login.response.bloqueado);
    EXPECT_TRUE(login.response.mensajeBloqueo.startsWith(QStringLiteral("Usuario bloqueado")));
    // A normal return from the login is not a session: a query on that same connection still has
    // to fail.
    EXPECT_NE(failureOf([&] { connection.appServer()->getRecords(QStringLiteral("DtsPTemporal"),
                                                                 sql(QStringLiteral("select 1"))); }),
              QStringLiteral("(no error)"));
}

TEST_F(ServerSession, BeforeLoginEveryProviderAndMethodButLoginIsRefused)
{
    // One server object takes all the calls below, so the test also shows that no refused call
    // opens the way for the next one.
    const auto server = unauthenticated(*server_);
    // The exact text matters. A provider that refused for another reason, such as a statement it
    // does not take, would give a different message and fail the test, so the session check has to
    // speak first.
    const QString refused = QStringLiteral("No hay una sesión iniciada en el servidor: inicie sesión primero.");
    for (const char* provider : {"DtsPTemporal", "DtsPGnUempr", "DtsGnEmpre", "DtsPLisPlanta", "DtsPRepGnEmpre",
                                 "DtsPCodEsca", "DtsPTipCarg", "DtsPNivCargo", "DtsPLisContr", "DtsPMotDeja",
                                 "DtsPLisEncar", "DtsPEmaReem", "DtsPGnNotas", "DtsPExiste", "DtsPGnUsuar",
                                 "DtsPGnConot", "DtsPGnNfile", "DtsPBusNomRtem", "DtsPBusEmpReem"}) {
        SCOPED_TRACE(provider);
        const QString name = QString::fromLatin1(provider);
        EXPECT_EQ(failureOf([&] { server->getRecords(name, sql(QStringLiteral("select * from gn_empre"))); }), refused);
        EXPECT_EQ(failureOf([&] { server->execute(name, sql(QStringLiteral("delete from gn_conse"))); }), refused);
        // The delta is empty, yet the call is refused like the others: having nothing to apply
        // does not get a call past the session check.
        EXPECT_EQ(failureOf([&] { server->applyUpdates(name, platform::Delta{}, -1); }), refused);
    }
    for (const char* method : {"AsignaEmpresa", "ActualizarSalidas", "BuscarFechaServidor", "Generic"}) {
        // Two empty variants stand for the arguments of all four methods. The answer must be about
        // the session and not about the arguments.
        std::vector<Variant> arguments(2);
        EXPECT_EQ(failureOf([&] { server->invoke(QString::fromLatin1(method), arguments); }), refused) << method;
    }
}

TEST_F(ServerSession, BeforeLoginOnlyALoginSizedRequestIsTaken)
{
    const auto server = unauthenticated(*server_);
    // Builds arguments in the shape of a login: an array followed by two empty variants. The upper
    // bound is inclusive, so 8 elements give the bounds 0 to 7. The same element fills every
    // position.
    const auto request = [](int elements, const Variant& element) {
        VariantArray items = VariantArray::create(0, elements - 1);
        for (int i = 0; i < elements; ++i)
            items[i] = element;
        return std::vector<Variant>{Variant(items), Variant(), Variant()};
    };
    std::vector<Variant> manyArguments(5);
    // The nested, long text and binary cases keep to 8 elements, so that the kind or length of the
    // element is what gets them refused. Only manyElements, with 33, goes for the count.
    std::vector<Variant> nested = request(8, Variant(VariantArray::of({Variant(qint32{1})})));
    std::vector<Variant> longText = request(8, Variant(QString(2000, u'x')));
    std::vector<Variant> manyElements = request(33, Variant(QString()));
    std::vector<Variant> bytes = request(8, Variant(QByteArray(10, 'x')));
    // The table holds pointers, so the argument lists above must outlive the loop. They are not
    // const because invoke is given the vector itself.
    const std::vector<std::pair<const char*, std::vector<Variant>*>> cases = {
        {"five arguments", &manyArguments},
        {"an array in the request", &nested},
        {"a text of two thousand characters", &longText},
        {"thirty-three elements", &manyElements},
        {"binary data", &bytes},
    };
    for (const auto& [name, oversized] : cases) {
        // Copied to a plain variable because a lambda cannot capture a structured binding before
        // C++20.
        std::vector<Variant>* const arguments = oversized;
        // Both methods can be reached before login, so both must refuse all five requests with the
        // same text.
        for (const char* method : {"ProgramLogin", "Set_Appserver"}) {
            SCOPED_TRACE(std::string(name) + ", " + method);
            EXPECT_EQ(failureOf([&] { server->invoke(QString::fromLatin1(method), *arguments); }),
                      QStringLiteral("La solicitud es demasiado grande para un inicio de sesión."));
        }
    }
}

TEST_F(ServerSession, AsignaEmpresaTakesOnlyTheUsersOwnCompanies)
{
    const auto connection = server_->connect(QStringLiteral("JPEREZ"));
    // The company number travels inside a one-element array, which is the first and only argument.
    const auto assign = [&](qint32 company) {
        std::vector<Variant> arguments{Variant(VariantArray::of({Variant(company)}))};
        connection->appServer()->invoke(QStringLiteral("AsignaEmpresa"), arguments);
    };
    // The accepted company goes first. It shows that the call is well formed, so the failure for
    // company 2 comes from the number alone.
    EXPECT_EQ(failureOf([&] { assign(1); }), QStringLiteral("(no error)"));
    EXPECT_NE(failureOf([&] { assign(2); }), QStringLiteral("(no error)"));
}

// What a reading provider must refuse, and a probe that shows nothing was written.
TEST_F(ServerSession, ReadingProvidersRefuseEveryChangeAndASecondStatement)
{
    const auto connection = server_->connect();
    const auto server = connection->appServer();
    // Counts through another provider than the two under test. The same count before and after
    // shows that no refused statement added or removed a company.
    const auto companies = [&] {
        return server->getRecords(QStringLiteral("DtsGnEmpre"), sql(QStringLiteral("select count(*) from gn_empre"))).cell(0, 0).toInt();
    };
    const int before = companies();
    // ATTACH can create the file it names, so the file must still be absent at the end.
    const QString attached = server_->root().filePath(QStringLiteral("otra.db"));
    // The last two begin as plain reads. One hides a delete behind a harmless select, the other
    // reads a table that these providers do not give out.
    for (const QString& statement : {
             QStringLiteral("insert into gn_empre (cod_empr, nom_empr) values (99, 'X')"),
             QStringLiteral("update gn_empre set nom_empr = 'X'"),
             QStringLiteral("delete from gn_empre"),
             QStringLiteral("drop table gn_empre"),
             QStringLiteral("create table t (a int)"),
             QStringLiteral("attach database '%1' as otra").arg(attached),
             QStringLiteral("pragma writable_schema = 1"),
             QStringLiteral("select 1; delete from gn_empre"),
             QStringLiteral("select * from sv_usuar"),
         }) {
        SCOPED_TRACE(statement.toStdString());
        // Each statement is tried both as a query and as an execution, through different
        // providers, because either path could let a change in. The error must be an
        // EDatabaseError; another type fails the test.
        EXPECT_THROW(server->getRecords(QStringLiteral("DtsPLisPlanta"), sql(statement)), platform::EDatabaseError);
        EXPECT_THROW(server->execute(QStringLiteral("DtsPGnUsuar"), sql(statement)), platform::EDatabaseError);
    }
    EXPECT_EQ(companies(), before);
    EXPECT_FALSE(QFile::exists(attached));
}

TEST_F(ServerSession, TheScratchProviderChangesTheCountersOnlyByAdvancingThemByOne)
{
    const auto connection = server_->connect();
    const auto server = connection->appServer();
    // His counter, every counter together, and the periods.
    const auto counters = [&] {
        // Takes the three figures in one row. The last joins the row count and the sum of gn_perco
        // in one text: two rows with 5 and 7 give "2/12", so an added row shows even if its
        // counter is zero.
        const DataPacket rows = server->getRecords(
            QStringLiteral("DtsPTemporal"),
            sql(QStringLiteral("select (select num_cons from gn_conse where cod_empr = 1 and cod_cons = 1),"
                               " (select sum(num_cons) from gn_conse),"
                               " (select count(*) || '/' || sum(num_cons) from gn_perco) from gn_empre where cod_empr = 1")));
        return std::vector<QString>{rows.cell(0, 0).toString(), rows.cell(0, 1).toString(), rows.cell(0, 2).toString()};
    };
    const auto before = counters();
    // The uneven spacing is deliberate: the statement must be recognised whatever its whitespace.
    // The result is the number of rows changed, here the one counter.
    EXPECT_EQ(server->execute(QStringLiteral("DtsPTemporal"),
                              sql(QStringLiteral(" update gn_conse  set    num_cons = num_cons + 1  where  cod_empr = 1"
                                                 " and         cod_cons = 1"))), 1);
    // Upper case and MES_PERI at the end must be accepted as well. No row matches 1990, so the
    // result is 0 rows and not an error, and the figure for the periods stays as it was.
    EXPECT_EQ(server->execute(QStringLiteral("DtsPTemporal"),
                              sql(QStringLiteral("UPDATE GN_PERCO SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = 1 AND "
                                                 "COD_CONS = 3 AND ANO_PERI = 1990 AND NUM_CONS <= MAX_CONS AND MES_PERI = 1"))), 0);
    // Each one departs from the accepted forms: no cod_cons, a step down, a fixed value, an "or 1
    // = 1" that would reach every row, a period update without the MAX_CONS bound, and two
    // deletes.
    for (const QString& statement : {
             QStringLiteral("update gn_conse set num_cons = num_cons + 1 where cod_empr = 1"),
             QStringLiteral("update gn_conse set num_cons = num_cons - 1 where cod_empr = 1 and cod_cons = 1"),
             QStringLiteral("update gn_conse set num_cons = 0 where cod_empr = 1 and cod_cons = 1"),
             QStringLiteral("update gn_conse set num_cons = num_cons + 1 where cod_empr = 1 and cod_cons = 1 or 1 = 1"),
             QStringLiteral("update gn_perco set num_cons = num_cons + 1 where cod_empr = 1 and cod_cons = 3 and "
                            "ano_peri = 2024 and mes_peri = 3"),
             QStringLiteral("delete from gn_perco"),
             QStringLiteral("delete from bi_emple"),
         }) {
        SCOPED_TRACE(statement.toStdString());
        EXPECT_THROW(server->execute(QStringLiteral("DtsPTemporal"), sql(statement)), platform::EDatabaseError);
    }
    // If his counter goes from 7 to 8 and the sum from 50 to 51, the others have no net change.
    // Had the first refused update run, the sum would have grown by one for each counter of the
    // company.
    const std::vector<QString> after = counters();
    EXPECT_EQ(after[0].toLongLong(), before[0].toLongLong() + 1);
    EXPECT_EQ(after[1].toLongLong(), before[1].toLongLong() + 1);
    EXPECT_EQ(after[2], before[2]);
    // The refused delete had no condition and would have left this count at 0.
    const DataPacket employees = server->getRecords(QStringLiteral("DtsPTemporal"), sql(QStringLiteral("select count(*) from bi_emple")));
    EXPECT_GT(employees.cell(0, 0).toInt(), 0) << "the refused delete wrote nothing";
}

} // namespace
