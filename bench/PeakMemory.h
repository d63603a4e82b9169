#pragma once
// The peak resident memory of a benchmark's step, above what was resident when the step
// began (Linux: VmHWM after a reset of the high-water mark, less VmRSS at the reset).
// The Python peers measure theirs the same way with bench/peak_memory.py.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <malloc.h>

#include <algorithm>

namespace bench_support {

inline qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

class PeakMemory {
public:
    PeakMemory()
    {
        // What the last round freed goes back to the system, so that it is not reused unseen.
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        base_ = statusKilobytes("VmRSS:");
    }
    double megabytes() const { return static_cast<double>(statusKilobytes("VmHWM:") - base_) / 1024.0; }

private:
    qint64 base_ = 0;
};

// What a step's rounds show: the best time and the highest peak.
struct RoundFigures {
    double seconds = 1e30;
    double peakMegabytes = 0;

    void add(double roundSeconds, double roundPeak)
    {
        seconds = std::min(seconds, roundSeconds);
        peakMegabytes = std::max(peakMegabytes, roundPeak);
    }
};

} // namespace bench_support
