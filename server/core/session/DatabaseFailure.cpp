/*
 * Builds the text of a database failure and throws it as one of two exception types, so that a
 * catch can tell an unreachable database from a refused statement.
 */
#include "session/DatabaseFailure.h"

#include "platform/errors/errors.h"
#include "session/Backend.h"

namespace server {

namespace {

QString withDetail(const QString& sentence, const QString& engineText)
{
    // An engine text of blanks alone counts as none, which keeps an empty detail line out of the
    // message.
    const QString detail = engineText.trimmed();
    return detail.isEmpty() ? sentence : sentence + QStringLiteral("\nDetalle: ") + detail;
}

} // namespace

void raiseDatabaseFailure(const QString& sentence, const QString& engineText, const QString& nativeCode)
{
    throw platform::EDatabaseError(withDetail(sentence, engineText), QString(), nativeCode);
}

void raiseDatabaseUnavailable(const QString& sentence, const QString& engineText, const QString& nativeCode)
{
    throw DatabaseUnavailable(withDetail(sentence, engineText), QString(), nativeCode);
}

} // namespace server
