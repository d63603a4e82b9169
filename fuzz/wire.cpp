// The decoding of the network tier's messages from any bytes. The first byte picks the
// message, the rest is its serialised form (a packet stream is up to four pages).
// Invariants: a message that decodes raises nothing but EVariantError; what it decodes to
// is encoded as a message that decodes again to a value encoded the same way; a packet put
// together from pages comes out of a new paging and assembly with the same fields and cells.

#include "FuzzSupport.h"

#include "platform/net/WireFormat.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <google/protobuf/stubs/logging.h>

#include <string>

namespace {

namespace net = platform::net;
namespace wire = net::wire;

template <class Message>
bool parse(Message& message, const std::string& bytes)
{
    return message.ParseFromString(bytes);
}

// Decodes message with read, encodes the value with write, and checks the loop again on
// what was written.
template <class Message, class Read, class Write>
void checkRoundTrip(const std::string& bytes, Read read, Write write)
{
    Message given;
    if (!parse(given, bytes))
        return;
    Message first;
    try {
        write(read(given), &first);
    } catch (const platform::EVariantError&) {
        return;
    }
    Message second;
    try {
        write(read(first), &second);
    } catch (const platform::EVariantError& error) {
        fuzz::check(false, "an encoded message does not decode", error.message());
    }
    fuzz::check(first.SerializeAsString() == second.SerializeAsString(),
                "a decoded message is encoded otherwise the second time",
                QString::fromStdString(first.DebugString() + "--\n" + second.DebugString()));
}

std::string encoded(const platform::Variant& value)
{
    wire::Variant message;
    net::toWire(value, &message);
    return message.SerializeAsString();
}

platform::DataPacket assembled(const std::vector<wire::PacketPage>& pages)
{
    net::PacketAssembler assembler;
    for (const wire::PacketPage& page : pages)
        assembler.append(page);
    return assembler.take();
}

void checkPacketStream(FuzzedDataProvider& input)
{
    std::vector<wire::PacketPage> pages;
    while (pages.size() < 4 && input.remaining_bytes() > 0) {
        if (!parse(pages.emplace_back(), input.ConsumeRandomLengthString()))
            return;
    }
    platform::DataPacket packet;
    try {
        packet = assembled(pages);
    } catch (const platform::EVariantError&) {
        return;
    }

    std::vector<wire::PacketPage> repaged;
    net::PacketPager pager(packet, 64);
    while (!pager.atEnd())
        pager.nextPage(&repaged.emplace_back());
    platform::DataPacket again;
    try {
        again = assembled(repaged);
    } catch (const platform::EVariantError& error) {
        fuzz::check(false, "pages of a packet are refused by the assembler", error.message());
    }
    fuzz::check(again.fields == packet.fields, "a packet comes back with other fields");
    fuzz::check(again.cells.size() == packet.cells.size(), "a packet comes back with another number of cells");
    for (std::size_t index = 0; index < packet.cells.size(); ++index)
        fuzz::check(encoded(again.cells[index]) == encoded(packet.cells[index]), "a packet comes back with another cell");
}

void checkFailure(const std::string& bytes)
{
    wire::Failure given;
    if (!parse(given, bytes))
        return;
    const auto raised = [](const wire::Failure& failure) {
        try {
            net::raise(failure);
        } catch (const platform::Exception& error) {
            return net::failureOf(error);
        }
    };
    const wire::Failure first = raised(given);
    fuzz::check(raised(first).SerializeAsString() == first.SerializeAsString(), "a failure is raised as another failure");
}

} // namespace

// Invalid UTF-8 in a string field is refused by the parser with a log line for each:
// nothing to see in a fuzzing run, and slow.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        checkRoundTrip<wire::Variant>(bytes, [](const wire::Variant& m) { return net::fromWire(m); },
                                      [](const platform::Variant& v, wire::Variant* m) { net::toWire(v, m); });
        break;
    case 1:
        checkRoundTrip<wire::ProviderRequest>(
            bytes, [](const wire::ProviderRequest& m) { return net::fromWire(m); },
            [](const platform::ProviderRequest& r, wire::ProviderRequest* m) { net::toWire(QStringLiteral("P"), r, m); });
        break;
    case 2:
        checkRoundTrip<wire::ApplyRequest>(
            bytes, [](const wire::ApplyRequest& m) { return net::fromWire(m); },
            [](const platform::Delta& d, wire::ApplyRequest* m) { net::toWire(QStringLiteral("P"), d, -1, m); });
        break;
    case 3:
        checkRoundTrip<wire::ApplyReply>(bytes, [](const wire::ApplyReply& m) { return net::fromWire(m); },
                                         [](const platform::ApplyResult& r, wire::ApplyReply* m) { net::toWire(r, m); });
        break;
    case 4: {
        FuzzedDataProvider input(data + 1, size - 1);
        checkPacketStream(input);
        break;
    }
    default:
        checkFailure(bytes);
        break;
    }
    return 0;
}
