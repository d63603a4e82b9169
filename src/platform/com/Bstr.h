#pragma once
// Counted UTF-16 strings, as the host's older entry point passes texts: the pointer is to
// the first character, the 32-bit byte count of the text sits just before it and a zero
// character just after it; a null pointer is the empty text. The host and this module
// are separate libraries in one process that free each other's strings, which is why
// they are plain malloc blocks.

#include <QString>

#include <cstdint>

namespace platform {

using Bstr = char16_t*;

// Raise EOutOfMemory when the block cannot be had or the byte count would not fit.
Bstr allocBstr(const QString& text);
// A null text gives length zero characters, for a callee to fill in.
Bstr allocBstr(const char16_t* text, std::uint32_t length);
void freeBstr(Bstr text) noexcept;

// In characters, from the count, so embedded zeros are counted.
std::uint32_t bstrLength(const char16_t* text) noexcept;
QString fromBstr(const char16_t* text);

// Fills an "out" wide-string parameter: whatever *target held is freed, and it gets a
// fresh copy of value.
void assignBstr(Bstr* target, const QString& value);

class BstrHolder {
public:
    BstrHolder() noexcept = default;
    explicit BstrHolder(Bstr owned) noexcept : text_(owned) {}
    BstrHolder(BstrHolder&& other) noexcept;
    BstrHolder& operator=(BstrHolder&& other) noexcept;
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    ~BstrHolder();

    Bstr get() const noexcept { return text_; }
    // The caller becomes the owner.
    Bstr release() noexcept;
    // For an out-parameter; the callee frees the current text when it stores its own.
    Bstr* out() noexcept { return &text_; }

private:
    Bstr text_ = nullptr;
};

} // namespace platform
