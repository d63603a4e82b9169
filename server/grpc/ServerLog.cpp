#include "grpc/ServerLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace appserver {

void logLine(const QString& text)
{
    static std::mutex mutex;
    const QByteArray line = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + text + u'\n').toUtf8();
    const std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace appserver
