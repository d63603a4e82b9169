#pragma once
// A PostgreSQL primary with a streaming standby of its own (postgres_pair.sh), for a test
// or benchmark that stops the primary and promotes the standby: the cluster the other
// tests share must stay up. The process's libpq settings (PGPASSFILE, PGUSER) and the
// fixture's server (VARSEL_TEST_POSTGRES) point at the primary while the object lives, so
// that a DemoServer made afterwards puts its database there. Removed with the object.

#include <QString>

namespace test_support {

class PostgresPair {
public:
    // Throws std::runtime_error with the script's output when the servers do not start.
    PostgresPair();
    ~PostgresPair();
    PostgresPair(const PostgresPair&) = delete;
    PostgresPair& operator=(const PostgresPair&) = delete;

    // The database setting of varsel-appserver for the database dbname: writes on whichever
    // of the two takes them (the primary, later the promoted standby), and reads preferring
    // the standby.
    QString primarySetting(const QString& dbname) const;
    QString standbySetting(const QString& dbname) const;

    // Waits until the standby has replayed everything the primary wrote so far.
    void waitUntilCaughtUp() const;
    void stopPrimary() const;
    // Returns once the standby takes writes.
    void promoteStandby() const;

private:
    void step(const QString& name) const;

    QString folder_;
    QString primary_; // libpq keywords of each server's socket
    QString standby_;
};

// The database name of a "postgresql:... dbname=NAME" setting.
QString databaseNameOf(const QString& setting);

} // namespace test_support
