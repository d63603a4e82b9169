#include "grpc/ServerLog.h"

#include <QDateTime>

#include <condition_variable>
#include <ctime>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

namespace {

// The local time as ISO 8601 with milliseconds. The C library reads the time zone once:
// converting through the toolkit would look at the zone's file again for every line.
QByteArray localTime(qint64 msecsSinceEpoch)
{
    const std::time_t seconds = static_cast<std::time_t>(msecsSinceEpoch / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                     static_cast<int>(msecsSinceEpoch % 1000));
    return QByteArray(text, length);
}

class Log {
public:
    Log() : writer_([this] { write(); }) {}
    // Writes what is still queued, at the program's exit.
    ~Log()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Hand-over: a line is copied into the queue under the mutex, and the log's thread
    // takes it from there under the same mutex; the caller keeps nothing the thread reads.
    void add(const QString& text)
    {
        std::unique_lock lock(mutex_);
        const quint64 mine = queue(text);
        urgent_ = true;
        wake_.notify_all();
        written_.wait(lock, [&] { return writtenCount_ >= mine; });
    }

    void addSoon(const QString& text)
    {
        const std::lock_guard lock(mutex_);
        // Only the first line of a batch wakes the log's thread.
        if (queued_.empty())
            wake_.notify_all();
        queue(text);
    }

private:
    struct Line {
        qint64 msecsSinceEpoch;
        QString text;
    };

    // Under the lock; the line's number.
    quint64 queue(const QString& text)
    {
        queued_.push_back({QDateTime::currentMSecsSinceEpoch(), text});
        return ++queuedCount_;
    }

    void write()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queued_.empty() || stopping_; });
            // Lines that may wait gather for a while; one that a caller waits for goes at once.
            wake_.wait_for(lock, kLogSoonDelay, [this] { return urgent_ || stopping_; });
            std::vector<Line> lines;
            lines.swap(queued_);
            const quint64 count = queuedCount_;
            const bool last = stopping_;
            urgent_ = false;
            lock.unlock();
            if (!lines.empty()) {
                QByteArray bytes;
                for (const Line& line : lines)
                    bytes += localTime(line.msecsSinceEpoch) + ' ' + line.text.toUtf8() + '\n';
                std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
                std::fflush(stderr);
            }
            lock.lock();
            writtenCount_ = count;
            written_.notify_all();
            if (last && queued_.empty())
                return;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<Line> queued_;
    quint64 queuedCount_ = 0;
    quint64 writtenCount_ = 0;
    bool urgent_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

Log& theLog()
{
    static Log log;
    return log;
}

} // namespace

void logLine(const QString& text) { theLog().add(text); }

void logSoon(const QString& text) { theLog().addSoon(text); }

} // namespace appserver
