#pragma once
// The report application server as a deployment has it, for tests: a temporary suite root
// whose embedded database (<root>/Datos/varsel.db) holds the demo data, the in-process
// server library on the suite library path, and the default class registration. A
// connection made here is the module's own component, logged in through the real call.
//
// With VARSEL_TEST_BACKEND=postgresql the server runs on PostgreSQL instead: the file is
// still written, as the fixture's source that tests read and add rows to, and it is copied
// into a fresh database of the PostgreSQL server that VARSEL_TEST_POSTGRES names (libpq
// keyword=value pairs, such as "host=/tmp/cluster port=5432"; scripts/test starts one) when
// the first user is launched, so that rows a test adds to the file before it connects are
// there too. The class registry file then registers the server on that database. The
// fixture connects as libpq's default user (PGUSER), who may create databases; every
// password comes from libpq's password file. The database is dropped with the fixture.

#include "support/TemporarySuiteRoot.h"
#include "schema/DemoData.h"

#include <QString>

#include <cstdint>
#include <memory>

class SDCOMConnection;

namespace test_support {

class DemoServer {
public:
    explicit DemoServer(int scale = 1, std::uint64_t seed = 7);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    const TemporarySuiteRoot& root() const { return root_; }
    QString databasePath() const;
    // The database setting the server is registered with, and the engine code its login
    // answers ("SQLITE", "PG").
    QString backendSetting() const;
    QString engineCode() const;
    // The credential the demo user got in this run.
    QString credential(const QString& user) const;

    // Stores the launch arguments of the host for this user (permission string as the
    // demo gives it unless one is given, protocol "DCOM", the local computer) with the
    // given credential.
    void launchAs(const QString& user, const QString& credential, const QString& permissions = QString()) const;
    // A connection on which the user's login succeeded.
    std::unique_ptr<SDCOMConnection> connect(const QString& user = QStringLiteral("DEMO")) const;

private:
    class PostgresCopy;

    TemporarySuiteRoot root_;
    server::schema::DemoCredentials credentials_;
    QByteArray previousLibraryPath_;
    std::unique_ptr<PostgresCopy> postgres_; // null on SQLite
};

} // namespace test_support
