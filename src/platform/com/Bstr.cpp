/*
 * Allocates, measures and frees counted texts, each in a single malloc block. Callers hold a
 * pointer into the middle of that block, so reading the count or freeing first steps back over the
 * four count bytes. The QString conversions, assignBstr and BstrHolder all build on these few
 * functions, which keeps the layout in one place.
 */
#include "platform/com/Bstr.h"

#include "platform/errors/errors.h"

#include <QStringView>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

namespace {

using ByteCount = std::uint32_t;

// 2147483647 characters: doubled, that is 4294967294, which still fits the 32-bit byte count; one
// more would not.
constexpr std::uint32_t maximumLength = std::numeric_limits<ByteCount>::max() / sizeof(char16_t);

[[noreturn]] void raiseOutOfMemory(qint64 length)
{
    throw EOutOfMemory(QStringLiteral("Memoria insuficiente para un texto de %1 caracteres").arg(length));
}

const unsigned char* countOf(const char16_t* text)
{
    return reinterpret_cast<const unsigned char*>(text) - sizeof(ByteCount);
}

} // namespace

Bstr allocBstr(const QString& text)
{
    // Compared at full width, before the cast below could cut a longer size down to a small one.
    if (text.size() > qsizetype{maximumLength})
        raiseOutOfMemory(text.size());
    return allocBstr(QStringView(text).utf16(), static_cast<std::uint32_t>(text.size()));
}

Bstr allocBstr(const char16_t* text, std::uint32_t length)
{
    if (length > maximumLength)
        raiseOutOfMemory(length);
    const ByteCount byteCount = length * ByteCount{sizeof(char16_t)};
    // For "abc" this is 4 + 6 + 2 = 12 bytes, with 6 as the stored count: the terminator is not
    // counted. An empty text still gets a block of 6 bytes, not a null pointer.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof byteCount + byteCount + sizeof(char16_t)));
    if (!block)
        raiseOutOfMemory(length);
    std::memcpy(block, &byteCount, sizeof byteCount);
    auto* characters = reinterpret_cast<char16_t*>(block + sizeof byteCount);
    if (text)
        std::memcpy(characters, text, byteCount);
    else
        std::memset(characters, 0, byteCount);
    characters[length] = u'\0';
    return characters;
}

void freeBstr(Bstr text) noexcept
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(ByteCount));
}

std::uint32_t bstrLength(const char16_t* text) noexcept
{
    if (!text)
        return 0;
    ByteCount byteCount = 0;
    std::memcpy(&byteCount, countOf(text), sizeof byteCount);
    return byteCount / ByteCount{sizeof(char16_t)};
}

QString fromBstr(const char16_t* text)
{
    if (!text)
        return QString();
    return QStringView(text, static_cast<qsizetype>(bstrLength(text))).toString();
}

void assignBstr(Bstr* target, const QString& value)
{
    // Allocated first: when that fails the parameter keeps its old, still valid text.
    const Bstr replacement = allocBstr(value);
    freeBstr(*target);
    *target = replacement;
}

BstrHolder::BstrHolder(BstrHolder&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

BstrHolder& BstrHolder::operator=(BstrHolder&& other) noexcept
{
    // Without this check a self-move would free the text and then keep the freed pointer.
    if (this != &other) {
        freeBstr(text_);
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

BstrHolder::~BstrHolder()
{
    freeBstr(text_);
}

Bstr BstrHolder::release() noexcept
{
    return std::exchange(text_, nullptr);
}

} // namespace platform
