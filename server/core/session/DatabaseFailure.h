#pragma once
// A failure of the database as users read it: what happened, in Spanish, and the engine's
// own text (English) on a line of its own below, for whoever looks into it.

#include <QString>

namespace server {

// Raises platform::EDatabaseError with the sentence and, when there is one, the detail;
// nativeCode is the engine's own code of the failure (EDatabaseError::nativeCode).
[[noreturn]] void raiseDatabaseFailure(const QString& sentence, const QString& engineText,
                                       const QString& nativeCode = QString());
// The same as DatabaseUnavailable (Backend.h): the database could not be reached.
[[noreturn]] void raiseDatabaseUnavailable(const QString& sentence, const QString& engineText,
                                           const QString& nativeCode = QString());

} // namespace server
