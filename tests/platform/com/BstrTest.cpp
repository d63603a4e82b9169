/*
 * Checks the memory layout and the ownership rules of counted UTF-16 texts. The layout tests read
 * the raw block next to what the library reports, so a wrong length prefix cannot hide behind a
 * matching reader. The ownership tests replace, move and release texts many times and compare heap
 * use before and after, which shows a missing free without any special tool.
 */
#include "platform/com/Bstr.h"
#include "platform/errors/errors.h"

#include <QString>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// What the host reads: the 32-bit byte count in the four bytes before the characters.
std::uint32_t bytePrefix(const char16_t* text)
{
    std::uint32_t count = 0;
    // Copied with memcpy because reading an integer through a pointer to characters would break
    // the aliasing rules.
    std::memcpy(&count, reinterpret_cast<const unsigned char*>(text) - sizeof count, sizeof count);
    return count;
}

// Heap bytes currently handed out, as glibc counts them. Large blocks may be mapped on their own
// and are counted apart, so both figures are added.
std::size_t bytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

TEST(Bstr, TheByteCountPrecedesTheCharactersAndAZeroFollowsThem)
{
    const std::vector<QString> texts = {
        QString(),
        QString(""),
        QString("a"),
        QString::fromUtf8("Fecha de Ingreso "),
        QString::fromUtf8("añoñ€"),
        QString::fromUtf8("𝄞 clave"), // a surrogate pair: two UTF-16 units
        QString(1000, u'x'),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        BstrHolder holder(allocBstr(text));
        const char16_t* characters = holder.get();
        ASSERT_NE(characters, nullptr) << "even the empty text is a real block";
        const auto length = static_cast<std::uint32_t>(text.size());
        // The prefix counts bytes and the length counts UTF-16 units, without the final zero: the
        // clef text has 2 + 1 + 5 = 8 units, so its prefix is 16.
        EXPECT_EQ(bytePrefix(characters), length * 2);
        EXPECT_EQ(bstrLength(characters), length);
        EXPECT_EQ(characters[length], u'\0');
        EXPECT_EQ(std::memcmp(characters, text.utf16(), length * 2), 0);
        EXPECT_EQ(fromBstr(characters), text);
    }
}

TEST(Bstr, EmbeddedZerosAreKept)
{
    // The size is given because a reader that stops at the first zero would keep only "ab". All
    // six units count, the trailing zero included, which makes 12 bytes.
    const QString text = QString::fromUtf16(u"ab\0cd\0", 6);
    ASSERT_EQ(text.size(), 6);
    BstrHolder holder(allocBstr(text));
    EXPECT_EQ(bstrLength(holder.get()), 6u);
    EXPECT_EQ(bytePrefix(holder.get()), 12u);
    EXPECT_EQ(fromBstr(holder.get()), text);

    // The counted form of the other overload, straight from characters.
    BstrHolder counted(allocBstr(u"x\0y", 3));
    EXPECT_EQ(fromBstr(counted.get()), QString::fromUtf16(u"x\0y", 3));
}

TEST(Bstr, ANullPointerIsTheEmptyText)
{
    EXPECT_EQ(bstrLength(nullptr), 0u);
    EXPECT_TRUE(fromBstr(nullptr).isEmpty());
    freeBstr(nullptr); // must be harmless

    // A null source of some length is a zeroed buffer for a callee to fill in.
    BstrHolder buffer(allocBstr(nullptr, 4));
    ASSERT_NE(buffer.get(), nullptr);
    EXPECT_EQ(bstrLength(buffer.get()), 4u);
    // Runs up to index 4 so that the terminator is checked along with the four characters.
    for (int index = 0; index <= 4; ++index)
        EXPECT_EQ(buffer.get()[index], u'\0') << index;
    EXPECT_EQ(fromBstr(buffer.get()), QString(4, QChar(u'\0')));
}

TEST(Bstr, ALengthWhoseByteCountDoesNotFitIsRefused)
{
    // Twice 0x80000000 is 2^32, one more than a 32-bit byte count can hold; cut to 32 bits it
    // would become 0 and ask for a tiny block.
    EXPECT_THROW(allocBstr(nullptr, 0x80000000u), EOutOfMemory);
    EXPECT_THROW(allocBstr(nullptr, 0xFFFFFFFFu), EOutOfMemory);
}

TEST(Bstr, AssignReplacesAndFreesThePreviousText)
{
    // Has to start as null, because assigning frees whatever the variable holds.
    Bstr target = nullptr;
    assignBstr(&target, "primero");
    EXPECT_EQ(fromBstr(target), "primero");
    assignBstr(&target, "");
    // Assigning the empty text leaves a block of length 0, not a null pointer.
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(bstrLength(target), 0u);
    assignBstr(&target, "segundo");
    EXPECT_EQ(fromBstr(target), "segundo");

    // A parameter filled again and again must not keep the old texts alive.
    const QString large(4000, u'z');
    assignBstr(&target, large);
    const std::size_t before = bytesInUse();
    for (int round = 0; round < 500; ++round)
        assignBstr(&target, large);
    // Each text takes a little over 8000 bytes, so 500 leaked ones would add about 4,000,000. The
    // limit of 500,000 leaves room for the allocator's own variation.
    EXPECT_LT(bytesInUse(), before + 500 * 1000) << "the replaced texts were not freed";
    EXPECT_EQ(fromBstr(target), large);
    freeBstr(target);
}

TEST(Bstr, TheHolderOwnsExactlyOneText)
{
    const std::size_t before = bytesInUse();
    for (int round = 0; round < 500; ++round) {
        BstrHolder holder(allocBstr(QString(4000, u'h')));
        // A callee storing into the out-parameter frees the holder's current text.
        assignBstr(holder.out(), QString(4000, u'o'));
        EXPECT_EQ(bstrLength(holder.get()), 4000u);
    }
    EXPECT_LT(bytesInUse(), before + 500 * 1000) << "a holder leaked its text";

    BstrHolder kept(allocBstr(QString(4000, u'k')));
    const std::size_t beforeMoves = bytesInUse();
    // Each round assigns a temporary to a holder that already owns a text, so the old one must be
    // freed.
    for (int round = 0; round < 500; ++round)
        kept = BstrHolder(allocBstr(QString(4000, u'm')));
    EXPECT_LT(bytesInUse(), beforeMoves + 500 * 1000) << "a move-assignment leaked the old text";
    EXPECT_EQ(fromBstr(kept.get()), QString(4000, u'm'));

    BstrHolder first(allocBstr("uno"));
    BstrHolder second(std::move(first));
    // The source must end up null, or both holders would free the same block.
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(fromBstr(second.get()), "uno");

    BstrHolder third(allocBstr("tres"));
    third = std::move(second);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(fromBstr(third.get()), "uno");

    BstrHolder& same = third; // through a reference, as a self-move happens in real code
    third = std::move(same);
    EXPECT_EQ(fromBstr(third.get()), "uno") << "a self-move keeps the text";

    // After a release the caller owns the text and has to free it.
    const Bstr released = third.release();
    EXPECT_EQ(third.get(), nullptr);
    EXPECT_EQ(fromBstr(released), "uno");
    freeBstr(released);

    BstrHolder empty;
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_TRUE(fromBstr(empty.get()).isEmpty());
}
