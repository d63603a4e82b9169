#pragma once
// What the benchmarks share: the demo database at the scale the command line asks for
// (100 unless the benchmark says otherwise, 1 in quick mode), the company whose staff establishment is
// largest in it, and the best of several timings.

#include "QuickMode.h"
#include "support/server/DemoServer.h"

#include <QElapsedTimer>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bench_support {

inline std::unique_ptr<test_support::DemoServer> demoServer(int argc, char** argv, int defaultScale = 100)
{
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : quick() ? 1 : defaultScale;
    QElapsedTimer clock;
    clock.start();
    auto server = std::make_unique<test_support::DemoServer>(scale);
    std::printf("demo database at scale %d: %.1f s\n", scale, static_cast<double>(clock.elapsed()) / 1000.0);
    return server;
}

struct LargestCompany {
    int code = 0;
    qint64 occupiedPositions = 0;
};

inline LargestCompany largestCompany(const QString& databasePath)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "SELECT COD_EMPR, COUNT(*) FROM AC_PLANT WHERE COD_EMPL IS NOT NULL"
                       " GROUP BY COD_EMPR ORDER BY 2 DESC LIMIT 1",
                       -1, &statement, nullptr);
    LargestCompany company;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        company.code = sqlite3_column_int(statement, 0);
        company.occupiedPositions = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return company;
}

inline double best(const std::vector<double>& seconds) { return *std::min_element(seconds.begin(), seconds.end()); }

} // namespace bench_support
