/*
 * Formats the fault's code and text into the exception message before moving both strings into the
 * members.
 */
#include "SoapErrors.h"

#include <utility>

namespace platform::soap {

ESoapFault::ESoapFault(QString faultCode, QString faultString)
    : ESoapError(QStringLiteral("El servicio respondió con un error (%1): %2").arg(faultCode, faultString)),
      faultCode_(std::move(faultCode)), faultString_(std::move(faultString))
{
}

} // namespace platform::soap
