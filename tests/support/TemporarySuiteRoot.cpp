/*
 * Swaps VARSEL_ROOT for a temporary folder's path and restores the earlier state at the end. The
 * separate flag tells a variable set to empty from one not set.
 */
#include "support/TemporarySuiteRoot.h"

#include <stdexcept>

namespace test_support {

TemporarySuiteRoot::TemporarySuiteRoot()
    : previous_(qgetenv("VARSEL_ROOT")), hadPrevious_(qEnvironmentVariableIsSet("VARSEL_ROOT"))
{
    if (!directory_.isValid())
        throw std::runtime_error("cannot create a temporary suite root");
    qputenv("VARSEL_ROOT", directory_.path().toLocal8Bit());
}

TemporarySuiteRoot::~TemporarySuiteRoot()
{
    if (hadPrevious_)
        qputenv("VARSEL_ROOT", previous_);
    else
        qunsetenv("VARSEL_ROOT");
}

} // namespace test_support
