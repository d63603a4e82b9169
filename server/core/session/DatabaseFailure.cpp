#include "session/DatabaseFailure.h"

#include "platform/errors/errors.h"
#include "session/Backend.h"

namespace server {

namespace {

QString withDetail(const QString& sentence, const QString& engineText)
{
    const QString detail = engineText.trimmed();
    return detail.isEmpty() ? sentence : sentence + QStringLiteral("\nDetalle: ") + detail;
}

} // namespace

void raiseDatabaseFailure(const QString& sentence, const QString& engineText)
{
    throw platform::EDatabaseError(withDetail(sentence, engineText));
}

void raiseDatabaseUnavailable(const QString& sentence, const QString& engineText)
{
    throw DatabaseUnavailable(withDetail(sentence, engineText));
}

} // namespace server
