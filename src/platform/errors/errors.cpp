/*
 * Builds the exception objects and re-raises an error as a new object of the matching class. The
 * UTF-8 form of the message is made once, at construction, so that what() can return a pointer
 * that lives as long as the exception.
 */
#include "errors.h"

#include <utility>

namespace platform {

// utf8_ is encoded from message_, not from the parameter, which has been moved from by then; this
// relies on message_ being declared before utf8_.
Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8())
{
}

Exception::Exception(QString message, QString detail)
    : message_(std::move(message)), detail_(std::move(detail)), utf8_(message_.toUtf8())
{
}

EDatabaseError::EDatabaseError(QString message, QString detail, QString nativeCode)
    : Exception(std::move(message), std::move(detail)), nativeCode_(std::move(nativeCode))
{
}

void raiseOwnCopy(const Exception& error)
{
    const QString name = error.className();
    const QString& message = error.message();
    // Most specific first: EOutOfResources is an EOutOfMemory.
    if (name == QLatin1String("EAbort"))
        throw EAbort(message, error.detail());
    if (name == QLatin1String("EConvertError"))
        throw EConvertError(message, error.detail());
    // The only class here that carries an engine code, so the code must be passed on as well.
    if (name == QLatin1String("EDatabaseError"))
        throw EDatabaseError(message, error.detail(), error.nativeCode());
    if (name == QLatin1String("EInOutError"))
        throw EInOutError(message, error.detail());
    if (name == QLatin1String("EListError"))
        throw EListError(message, error.detail());
    if (name == QLatin1String("EVariantError"))
        throw EVariantError(message, error.detail());
    if (name == QLatin1String("EOleError"))
        throw EOleError(message, error.detail());
    if (name == QLatin1String("EOutOfResources"))
        throw EOutOfResources(message, error.detail());
    if (name == QLatin1String("EOutOfMemory"))
        throw EOutOfMemory(message, error.detail());
    // Plain Exception and any class name not listed end here, keeping message and detail.
    throw Exception(message, error.detail());
}

} // namespace platform
