/*
 * Keeps one running total of the bytes that answers hold, which take raises and release lowers
 * under a single mutex.
 */
#include "session/AnswerMemory.h"

#include "platform/errors/errors.h"

namespace server {

AnswerMemory::AnswerMemory(qint64 totalBytes) : totalBytes_(totalBytes) {}

void AnswerMemory::take(qint64 bytes)
{
    const std::lock_guard lock(mutex_);
    // A budget of zero or less sets no bound, though held_ still counts.
    if (totalBytes_ > 0 && held_ + bytes > totalBytes_)
        throw platform::EDatabaseError(
            QStringLiteral("El servidor de aplicaciones tiene ocupada su memoria con las respuestas de otras consultas; "
                           "inténtelo de nuevo en unos segundos o restrinja la selección."));
    held_ += bytes;
}

void AnswerMemory::release(qint64 bytes)
{
    const std::lock_guard lock(mutex_);
    held_ -= bytes;
}

qint64 AnswerMemory::held() const
{
    const std::lock_guard lock(mutex_);
    return held_;
}

} // namespace server
