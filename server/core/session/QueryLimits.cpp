/*
 * Checks sizes against a statement's limits and raises the refusals of statements that may not go
 * on; a size limit of zero or less switches its check off.
 */
#include "session/QueryLimits.h"

#include "platform/errors/errors.h"
#include "session/CallScope.h"

namespace server {

namespace {

// 1048576 -> "1 MB", 65536 -> "64 KB", others in bytes.
QString sizeText(qint64 bytes)
{
    // Only whole multiples are shortened, so the figure shown is exact: 1536 leaves 512 over a KB
    // and stays "1536 bytes".
    constexpr qint64 kb = 1024;
    if (bytes >= kb * kb && bytes % (kb * kb) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (kb * kb));
    if (bytes >= kb && bytes % kb == 0)
        return QStringLiteral("%1 KB").arg(bytes / kb);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

void requireValueSize(const QString& parameter, qint64 bytes, const QueryLimits& limits)
{
    if (limits.maxValueBytes > 0 && bytes > limits.maxValueBytes)
        throw platform::EDatabaseError(QStringLiteral("El valor del parámetro %1 es demasiado grande (%2; el máximo es %3).")
                                           .arg(parameter, sizeText(bytes), sizeText(limits.maxValueBytes)));
}

void addAnswerBytes(qint64* answerBytes, qint64 rowBytes, const QueryLimits& limits)
{
    // The sum stays local until both limits accept it, so a refused row leaves *answerBytes as it
    // was.
    const qint64 bytes = *answerBytes + rowBytes;
    if (limits.maxAnswerBytes > 0 && bytes > limits.maxAnswerBytes)
        throw platform::EDatabaseError(
            QStringLiteral("La respuesta de la consulta supera el tamaño máximo permitido (%1); restrinja la selección.")
                .arg(sizeText(limits.maxAnswerBytes)));
    // Charged after the answer's own limit, so a row refused there takes nothing from the shared
    // budget. The charge is made even when that limit is off.
    CallScope::chargeAnswer(rowBytes);
    *answerBytes = bytes;
}

void refuseBusyWrite(int maxWriteMilliseconds)
{
    throw platform::EDatabaseError(
        QStringLiteral("La base de datos está ocupada con la escritura de otro usuario desde hace más de %1 ms; "
                       "inténtelo de nuevo en unos segundos.")
            .arg(maxWriteMilliseconds));
}

void refuseCancelled()
{
    throw platform::EDatabaseError(
        QStringLiteral("La sentencia se detuvo: el cliente abandonó la llamada o el servidor se está deteniendo."));
}

} // namespace server
