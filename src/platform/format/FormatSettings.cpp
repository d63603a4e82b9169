/*
 * One settings object for the process, built on first use; references outlive a reset.
 */
#include "platform/format/FormatSettings.h"

namespace platform {

FormatSettings& formatSettings()
{
    static FormatSettings settings;
    return settings;
}

void resetFormatSettings()
{
    formatSettings() = FormatSettings{};
}

} // namespace platform
