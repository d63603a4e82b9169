#include "session/DatabaseFailure.h"

#include "platform/errors/errors.h"

namespace server {

void raiseDatabaseFailure(const QString& sentence, const QString& engineText, const QString& nativeCode)
{
    const QString detail = engineText.trimmed();
    throw platform::EDatabaseError(detail.isEmpty() ? sentence : sentence + QStringLiteral("\nDetalle: ") + detail, QString(),
                                   nativeCode);
}

} // namespace server
