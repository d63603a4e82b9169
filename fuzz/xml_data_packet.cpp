// The reader of the XML data packet on any text. Invariants: it refuses only with
// EDatabaseError; a packet it reads is written as a text that it reads back as the same
// packet (fields, row states and change order), and writing that again gives the same text.

#include "FuzzSupport.h"

#include "platform/dataset/XmlDataPacket.h"
#include "platform/errors/errors.h"

namespace {

bool sameRows(const platform::XmlDataPacket& left, const platform::XmlDataPacket& right)
{
    if (left.rows.size() != right.rows.size())
        return false;
    for (std::size_t index = 0; index < left.rows.size(); ++index) {
        const platform::XmlRow& a = left.rows[index];
        const platform::XmlRow& b = right.rows[index];
        if (a.state != b.state || a.sequence != b.sequence || a.values.size() != b.values.size()
            || a.original.size() != b.original.size())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::XmlDataPacket packet;
    try {
        packet = platform::readXmlDataPacket(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const platform::EDatabaseError&) {
        return 0;
    }
    const QByteArray written = platform::writeXmlDataPacket(packet);
    platform::XmlDataPacket again;
    try {
        again = platform::readXmlDataPacket(written);
    } catch (const platform::EDatabaseError& error) {
        fuzz::check(false, "a written packet is refused by the reader", QString::fromUtf8(written) + u'\n' + error.message());
    }
    fuzz::check(again.fields == packet.fields, "a written packet reads back with other fields", QString::fromUtf8(written));
    fuzz::check(sameRows(again, packet), "a written packet reads back with other rows", QString::fromUtf8(written));
    const QByteArray rewritten = platform::writeXmlDataPacket(again);
    fuzz::check(rewritten == written, "a packet read back is written as another text",
                QString::fromUtf8(written) + QStringLiteral("\n--\n") + QString::fromUtf8(rewritten));
    return 0;
}
