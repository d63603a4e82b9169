/*
 * Runs an action and returns the message of the platform::Exception it raises; exceptions of other
 * types pass on to the caller.
 */
#include "support/Failures.h"

#include "platform/errors/errors.h"

namespace test_support {

QString failureOf(const std::function<void()>& action, QString* className)
{
    try {
        action();
    } catch (const platform::Exception& error) {
        if (className)
            *className = error.className();
        return error.message();
    }
    return kNoError;
}

} // namespace test_support
