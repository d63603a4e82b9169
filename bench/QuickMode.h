#pragma once
// The quick mode in which the test suite runs every benchmark (KPSLISTA_BENCH_QUICK=1):
// the smallest sizes and one round, so that a benchmark that no longer runs, or whose
// output no longer passes its checks, fails the suite within seconds. Its figures then
// mean nothing.

#include <QtGlobal>

namespace bench_support {

inline bool quick() { return qEnvironmentVariableIntValue("KPSLISTA_BENCH_QUICK") != 0; }

inline int rounds(int full) { return quick() ? 1 : full; }

} // namespace bench_support
