#pragma once
// What every harness shares: the input as text, and a broken invariant reported as a
// finding (abort, so that libFuzzer keeps the input and the run fails).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QString text(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline void check(bool holds, const char* invariant, const QString& detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "Invariant broken: %s\n%s\n", invariant, detail.toUtf8().constData());
    std::abort();
}

} // namespace fuzz
