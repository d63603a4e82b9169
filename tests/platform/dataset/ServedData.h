#pragma once
// The real report application server for the dataset tests: the demo database of a
// temporary suite root, with the tests' own employees (PR_EMPLE) and a row of every
// column type (PR_TIPOS) written into the file before anyone connects, and one logged-in
// connection for the whole run. DirectDatabase reaches the same file beside the server,
// for fixture rows and for what another user changes behind the client's back.

#include "platform/com/AppServer.h"
#include "platform/dataset/ClientDataSet.h"

#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
class SDCOMConnection;

namespace dataset_test {

using namespace platform;

class DirectDatabase {
public:
    explicit DirectDatabase(const QString& path);
    ~DirectDatabase();
    DirectDatabase(const DirectDatabase&) = delete;
    DirectDatabase& operator=(const DirectDatabase&) = delete;

    // Runs one or more statements; raises std::runtime_error with SQLite's message.
    void exec(const QString& sql) const;
    // The first column of the first row: qint64, double, QString, QByteArray, or an
    // invalid QVariant for NULL and for no row.
    QVariant value(const QString& sql) const;

private:
    sqlite3* database_ = nullptr;
};

// Path of the demo database the server serves.
QString databasePath();
// The server session of the run's connection (user DEMO).
std::shared_ptr<AppServer> appServer();
// A connection of its own for another user, as a second client of the same server.
std::unique_ptr<SDCOMConnection> connectAnotherUser();
// The database file, opened directly.
const DirectDatabase& database();

// A dataset of the run's connection on a provider and a command text.
std::unique_ptr<ClientDataSet> servedDataSet(const QString& objectName, const QString& provider, const QString& sql);

// "QryEmple" on DtsPTemporal over PR_EMPLE, by code:
//   COD_EMPL NOM_EMPL SAL_BASI FEC_INGR COD_ESCA
//   1        Ana      1500,5   45000    OCUPA
//   2        Bruno    2300     45100    PROVI
//   3        Carmen   1800,25  45200    NULL
//   4        Daniel   900      45300    RETIR   (no such position state in NM_ESCAR)
// COD_EMPL is the table's key and NOT NULL; NOM_EMPL is CHAR(20), COD_ESCA CHAR(5).
std::unique_ptr<ClientDataSet> employees(const QString& where = QString());

} // namespace dataset_test
