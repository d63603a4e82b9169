// What crosses the wire comes back as it left: every kind of variant through real
// serialised bytes, paged packets, failures with their class; and what a peer sends that
// does not fit is refused instead of being taken for something else.

#include "support/Failures.h"

#include "platform/errors/errors.h"
#include "platform/net/WireFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using platform::DataPacket;
using platform::FieldDescriptor;
using platform::FieldType;
using platform::Variant;
using platform::VariantArray;
using platform::VariantKind;
using test_support::failureOf;
namespace net = platform::net;
namespace wire = platform::net::wire;

namespace {

// Writes the value to real bytes and parses them into a second message, so what comes back can
// depend only on what was serialised. A parse failure is recorded without stopping, because a
// function that returns a value cannot use the fatal ASSERT macros.
Variant throughTheWire(const Variant& value)
{
    wire::Variant sent;
    net::toWire(value, &sent);
    wire::Variant received;
    EXPECT_TRUE(received.ParseFromString(sent.SerializeAsString()));
    return net::fromWire(received);
}

TEST(WireFormat, EveryKindOfVariantArrivesAsItLeft)
{
    // Bounds 3..5 make three elements. Index 4 is left as create() made it, 3 holds a null and 5
    // another array, so the lower bound, nesting and an unassigned element travel together.
    VariantArray nested = VariantArray::create(3, 5);
    nested[3] = Variant::null();
    nested[5] = Variant(VariantArray::of({Variant(QStringLiteral("dentro")), Variant()}));
    const struct {
        const char* name;
        Variant value;
    } cases[] = {
        {"empty", Variant()},
        {"null", Variant::null()},
        {"false", Variant(false)},
        {"smallest small int", Variant(std::numeric_limits<qint16>::min())},
        {"largest integer", Variant(std::numeric_limits<qint32>::max())},
        {"negative int64", Variant(std::numeric_limits<qint64>::min())},
        {"double", Variant(-1234.5678e-9)},
        {"currency", Variant::fromCurrency(-123456789012345)},
        {"date with time", Variant::fromDate(45352.75)},
        {"empty text", Variant(QString())},
        {"Spanish text", Variant(QStringLiteral("Núñez Peña, Ángela"))},
        {"bytes with zeros", Variant(QByteArray("\0a\0b", 4))},
        {"empty array", Variant(VariantArray())},
        {"array with bounds 3..5, nested", Variant(nested)},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const Variant back = throughTheWire(value);
        // The kind is compared besides the value, so an integer that came back in another width
        // would be caught even if the two compared equal.
        EXPECT_EQ(back.kind(), value.kind());
        EXPECT_TRUE(back == value);
        if (value.isArray()) {
            EXPECT_EQ(back.toArray().lowBound(), value.toArray().lowBound());
        }
    }
}

TEST(WireFormat, ValuesThatDoNotFitAreRefused)
{
    wire::Variant tooBig;
    // A 16-bit integer ends at 32767, so 40000 fits the message's field but not the variant's; it
    // has to be refused rather than wrapped.
    tooBig.set_small_int(40000);
    wire::Variant lowestBound;
    lowestBound.mutable_array()->set_low_bound(std::numeric_limits<qint32>::min());
    wire::Variant pastTheLastIndex;
    pastTheLastIndex.mutable_array()->set_low_bound(std::numeric_limits<qint32>::max());
    pastTheLastIndex.mutable_array()->add_items();
    // The first item would sit at index 2147483647, the largest 32-bit value. This second one
    // would need 2147483648, so the high bound overflows.
    pastTheLastIndex.mutable_array()->add_items();
    for (const auto& [name, message] : {std::pair{"small int out of range", tooBig},
                                        std::pair{"lowest int as lower bound", lowestBound},
                                        std::pair{"high bound past the largest int", pastTheLastIndex}}) {
        QString className;
        // The init-capture gives the structured binding a plain name, since before C++20 a lambda
        // cannot portably capture a binding directly. failureOf runs the lambda and hands back the
        // class of what was thrown.
        failureOf([&, &value = message] { net::fromWire(value); }, &className);
        EXPECT_EQ(className, QStringLiteral("EVariantError")) << name;
    }

    wire::FieldDescriptor unknownType;
    // The cast forces a number into the enum field as a peer with other definitions might send it.
    // Here it is enough that something is raised; the class is not checked.
    unknownType.set_type(static_cast<wire::FieldType>(99));
    EXPECT_NE(failureOf([&] { net::fromWire(unknownType); }), test_support::kNoError);
}

TEST(WireFormat, PagedPacketsReassembleAndMalformedPagesAreRefused)
{
    DataPacket packet;
    packet.fields = {FieldDescriptor{QStringLiteral("COD_EMPL"), FieldType::Float, 0, true, false, true},
                     FieldDescriptor{QStringLiteral("NOM_EMPL"), FieldType::String, 40, false, false, false}};
    // Cells are stored row by row, two to a row, so row 10 takes cells 20 and 21. Names are null
    // in rows 0, 7, 14 up to 994, which is 143 nulls spread over the pages.
    for (int row = 0; row < 1000; ++row) {
        packet.cells.push_back(Variant(static_cast<double>(row)));
        packet.cells.push_back(row % 7 == 0 ? Variant::null() : Variant(QStringLiteral("Empleado %1").arg(row)));
    }
    for (const auto& [name, source] : {std::pair{"thousand rows", packet}, std::pair{"no rows", DataPacket{packet.fields, {}}}}) {
        SCOPED_TRACE(name);
        net::PacketPager pager(source, 2048);
        net::PacketAssembler assembler;
        int pages = 0;
        // One message is reused for the whole run, so nextPage must clear what the page before
        // left in it. Stale fields would break the check that they travel on the first page alone.
        wire::PacketPage page;
        while (!pager.atEnd()) {
            pager.nextPage(&page);
            EXPECT_EQ(page.fields_size() > 0, pages == 0);
            assembler.append(page);
            ++pages;
        }
        const DataPacket received = assembler.take();
        EXPECT_EQ(received.fields, source.fields);
        EXPECT_TRUE(received.cells == source.cells);
        // The thousand rows must need more than one page, or reassembly would not be tested. The
        // empty packet must not, yet it still needs its one page to carry the fields.
        EXPECT_EQ(pages > 1, source.rowCount() > 0);
    }

    // A valid page of one row, spoilt one way per case.
    const DataPacket oneRow{packet.fields, {Variant(7.0), Variant(QStringLiteral("Íñigo"))}};
    net::PacketPager pager(oneRow, 2048);
    wire::PacketPage valid;
    pager.nextPage(&valid);
    // The last member says how often the page is appended. "Fields twice" leaves the page intact
    // and fails at the second append, which repeats the fields. In the text cases "Íñigo" takes 7
    // bytes, so a length of 99 runs past them, and number 5 refers to a text that was not sent.
    const struct {
        const char* name;
        std::function<void(wire::PacketPage&)> spoil;
        int pages;
    } spoilt[] = {
        {"a column shorter than the rows", [](wire::PacketPage& page) { page.set_row_count(2); }, 1},
        {"fields twice", [](wire::PacketPage&) {}, 2},
        {"rows without fields", [](wire::PacketPage& page) { page.clear_fields(); }, 1},
        {"a column missing", [](wire::PacketPage& page) { page.mutable_columns()->RemoveLast(); }, 1},
        {"a text past the end of the bytes", [](wire::PacketPage& page) { page.mutable_columns(1)->set_new_value_lengths(0, 99); }, 1},
        {"a text never sent", [](wire::PacketPage& page) { page.mutable_columns(1)->set_value_numbers(0, 5); }, 1},
        {"a number that is not there", [](wire::PacketPage& page) { page.mutable_columns(0)->clear_reals(); }, 1},
        {"an unknown kind", [](wire::PacketPage& page) { (*page.mutable_columns(0)->mutable_kinds())[0] = 42; }, 1},
    };
    for (const auto& [name, spoil, pages] : spoilt) {
        // Spoiling a copy keeps the valid page intact for the next case, and a new assembler keeps
        // one refusal from affecting another.
        wire::PacketPage page = valid;
        spoil(page);
        net::PacketAssembler assembler;
        QString className;
        failureOf([&, times = pages] {
            for (int round = 0; round < times; ++round)
                assembler.append(page);
        }, &className);
        EXPECT_EQ(className, QStringLiteral("EVariantError")) << name;
    }
}

TEST(WireFormat, ARepeatedTextTravelsOnceAndArrivesShared)
{
    DataPacket packet;
    packet.fields = {FieldDescriptor{QStringLiteral("NOM_CARG"), FieldType::String, 40, false, false, false}};
    // Two texts alternate: even rows hold the first, odd rows the second. With 3000 rows over
    // several pages, later pages have to refer back to texts sent earlier.
    for (int row = 0; row < 3000; ++row)
        packet.cells.push_back(Variant(row % 2 == 0 ? QStringLiteral("Jefe de Área") : QStringLiteral("Técnico")));
    net::PacketPager pager(packet, 1024);
    net::PacketAssembler assembler;
    std::size_t textBytes = 0;
    int pages = 0;
    wire::PacketPage page;
    while (!pager.atEnd()) {
        pager.nextPage(&page);
        textBytes += page.columns(0).new_values().size();
        assembler.append(page);
        ++pages;
    }
    const DataPacket received = assembler.take();
    EXPECT_GT(pages, 1);
    // The sum over the pages must equal both texts sent once: 13 bytes for "Jefe de Área" and 8
    // for "Técnico", 21 in total, since each accented letter takes two bytes in UTF-8.
    EXPECT_EQ(textBytes, QStringLiteral("Jefe de ÁreaTécnico").toUtf8().size());
    EXPECT_TRUE(received.cells == packet.cells);
    // Equal pointers mean both strings share one buffer. Rows 0 and 2998 are both even, so they
    // hold the same text, and they lie far enough apart to check sharing across pages.
    EXPECT_EQ(received.cell(0, 0).toString().constData(), received.cell(2998, 0).toString().constData());
}

TEST(WireFormat, FailuresComeBackWithTheirClassAndMessage)
{
    const QString message = QStringLiteral("Fallo en «GN_NOTAS»");
    const std::vector<std::function<void()>> raisers = {
        [&] { throw platform::EDatabaseError(message); }, [&] { throw platform::EConvertError(message); },
        [&] { throw platform::EVariantError(message); },  [&] { throw platform::EOleError(message); },
        [&] { throw platform::Exception(message); },
    };
    for (const auto& raiser : raisers) {
        // The distance from the start of the vector gives the index of the raiser, the one label a
        // function object can offer.
        SCOPED_TRACE(testing::Message() << "raiser " << (&raiser - raisers.data()));
        QString original;
        failureOf(raiser, &original);
        wire::Failure failure;
        try {
            raiser();
        } catch (const platform::Exception& error) {
            // The error is caught by its base class, so failureOf has to find the real class from
            // the object and not from the static type.
            failure = net::failureOf(error);
        }
        QString received;
        EXPECT_EQ(failureOf([&] { net::raise(failure); }, &received), message);
        EXPECT_EQ(received, original);
    }
}

TEST(WireFormat, ADatabaseErrorKeepsItsEnginesCodeAcrossTheWireAndALibraryBoundary)
{
    // The third argument is the engine's own code, which travels in a field apart from the
    // message.
    wire::Failure failure = net::failureOf(platform::EDatabaseError(QStringLiteral("Clave repetida"), QString(), u"23505"_qs));
    try {
        net::raise(failure);
        ADD_FAILURE() << "nothing raised";
    } catch (const platform::EDatabaseError& error) {
        EXPECT_EQ(error.nativeCode(), u"23505"_qs);
        try {
            // The copy is made while the first error is still being handled, so its source is
            // alive. Catching it as EDatabaseError shows that the derived type survives and not
            // just the message.
            platform::raiseOwnCopy(error);
        } catch (const platform::EDatabaseError& copy) {
            EXPECT_EQ(copy.message(), u"Clave repetida"_qs);
            EXPECT_EQ(copy.nativeCode(), u"23505"_qs);
        }
    }
    // An error of another class has no engine code, and the field is then an empty string.
    EXPECT_EQ(net::failureOf(platform::EConvertError(QStringLiteral("x"))).native_code(), "");
}

} // namespace
