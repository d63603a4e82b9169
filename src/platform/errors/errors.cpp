#include "errors.h"

#include <utility>

namespace platform {

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8())
{
}

EDatabaseError::EDatabaseError(QString message, QString nativeCode)
    : Exception(std::move(message)), nativeCode_(std::move(nativeCode))
{
}

void raiseOwnCopy(const Exception& error)
{
    const QString name = error.className();
    const QString& message = error.message();
    // Most specific first: EOutOfResources is an EOutOfMemory.
    if (name == QLatin1String("EAbort"))
        throw EAbort(message);
    if (name == QLatin1String("EConvertError"))
        throw EConvertError(message);
    if (name == QLatin1String("EDatabaseError"))
        throw EDatabaseError(message, error.nativeCode());
    if (name == QLatin1String("EInOutError"))
        throw EInOutError(message);
    if (name == QLatin1String("EListError"))
        throw EListError(message);
    if (name == QLatin1String("EVariantError"))
        throw EVariantError(message);
    if (name == QLatin1String("EOleError"))
        throw EOleError(message);
    if (name == QLatin1String("EOutOfResources"))
        throw EOutOfResources(message);
    if (name == QLatin1String("EOutOfMemory"))
        throw EOutOfMemory(message);
    throw Exception(message);
}

} // namespace platform
