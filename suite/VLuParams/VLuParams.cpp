#include "VLuParams/VLuParams.h"

#include <string>

namespace {

std::u16string& storedParams()
{
    static std::u16string params;
    return params;
}

} // namespace

extern "C" {

const char16_t* GetParams(void)
{
    return storedParams().c_str();
}

void SetParams(const char16_t* params)
{
    // Assigning can only fail for want of memory, which must not unwind into a caller
    // that knows nothing of C++; the old text is kept then.
    try {
        storedParams() = params ? params : u"";
    } catch (...) {
    }
}

} // extern "C"
