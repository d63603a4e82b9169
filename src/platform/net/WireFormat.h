#pragma once
// The platform's values in the messages of the wire contract (proto/appserver.proto) and
// back. Both ends use these, so that a value read on one side is the value written on the
// other. Reading a message from the other side checks what it reads: a value that does
// not fit its kind raises EVariantError, as a local conversion would.

#include "platform/com/DataPacket.h"
#include "platform/errors/errors.h"

#include "appserver.pb.h"

#include <QString>

#include <string>
#include <vector>

namespace platform::net {

namespace wire = varsel::appserver::v1;

std::string toWireText(const QString& text);
QString fromWireText(const std::string& text);

void toWire(const Variant& value, wire::Variant* message);
Variant fromWire(const wire::Variant& message);

template <class Values>
void toWire(const std::vector<Variant>& values, Values* messages)
{
    messages->Reserve(static_cast<int>(values.size()));
    for (const Variant& value : values)
        toWire(value, messages->Add());
}

template <class Values>
std::vector<Variant> fromWire(const Values& messages)
{
    std::vector<Variant> values;
    values.reserve(static_cast<std::size_t>(messages.size()));
    for (const wire::Variant& message : messages)
        values.push_back(fromWire(message));
    return values;
}

void toWire(const FieldDescriptor& field, wire::FieldDescriptor* message);
FieldDescriptor fromWire(const wire::FieldDescriptor& message);
std::vector<FieldDescriptor> fieldsFromWire(
    const google::protobuf::RepeatedPtrField<wire::FieldDescriptor>& messages);

void toWire(const QString& provider, const ProviderRequest& request, wire::ProviderRequest* message);
ProviderRequest fromWire(const wire::ProviderRequest& message);

void toWire(const QString& provider, const Delta& delta, int maxErrors, wire::ApplyRequest* message);
Delta fromWire(const wire::ApplyRequest& message);

void toWire(const ApplyResult& result, wire::ApplyReply* message);
ApplyResult fromWire(const wire::ApplyReply& message);

// A data packet cut into pages of whole rows, each near pageBytes when serialised; the
// first page carries the fields and there is always at least one. The pages of one
// packet form one stream: a text already sent is referred to by its number.
class PacketPager {
public:
    PacketPager(const DataPacket& packet, std::size_t pageBytes);
    ~PacketPager();
    bool atEnd() const { return started_ && nextRow_ >= packet_.rowCount(); }
    // Fills page (cleared first) with the next rows.
    void nextPage(wire::PacketPage* page);

private:
    struct ColumnValues;
    const DataPacket& packet_;
    std::size_t pageBytes_;
    std::size_t nextRow_ = 0;
    bool started_ = false;
    std::vector<ColumnValues> values_;
};

// Puts the pages of one stream back together; raises EVariantError when a page does not
// hold whole rows of the packet's fields or refers to what was never sent.
class PacketAssembler {
public:
    PacketAssembler();
    ~PacketAssembler();
    void append(const wire::PacketPage& page);
    DataPacket take() { return std::move(packet_); }

private:
    DataPacket packet_;
    std::vector<std::vector<Variant>> values_; // per column, the values by number
};

// The error class and message of a server failure, and the same error raised again.
wire::Failure failureOf(const Exception& error);
[[noreturn]] void raise(const wire::Failure& failure);

} // namespace platform::net
