#pragma once
// Our readable XML form of a data packet:
//
//   <DATAPACKET Version="2">
//     <METADATA><FIELDS>
//       <FIELD attrname="COD_EMPR" fieldtype="SmallInt" required="true" key="true"/>
//       <FIELD attrname="NOM_EMPR" fieldtype="String" width="80"/> ...
//     </FIELDS></METADATA>
//     <ROWDATA>
//       <ROW COD_EMPR="1" NOM_EMPR="Varsel"/>
//       <ROW _rowstate="modified" _seq="3" COD_EMPR="2" NOM_EMPR="Nuevo">
//         <ORIGINAL COD_EMPR="2" NOM_EMPR="Viejo"/>
//       </ROW> ...
//     </ROWDATA>
//   </DATAPACKET>
//
// A NULL cell has no attribute; an empty text has an empty one. Dates are ISO 8601
// (2024-03-05, 2024-03-05T10:20:30.000, 10:20:30.000), numbers use '.' and the fewest
// digits that read back as the same value, blobs are base64. A field whose name cannot
// be an attribute name gets one of its own (FIELD rowattr="f3").
//
// Texts are escaped with a backslash: "\\" is a backslash, "\x0C" one of the control
// characters XML 1.0 cannot hold (U+0000 to U+001F but tab, line feed and carriage
// return), so that a memo keeps its form feeds. Packets of Version="1" hold their texts
// unescaped and are read as they are.

#include "platform/com/DataPacket.h"

#include <QByteArray>

#include <vector>

namespace platform {

enum class XmlRowState { Unchanged, Inserted, Modified, Deleted };

struct XmlRow {
    std::vector<Variant> values; // current values; the original ones of a deleted row
    XmlRowState state = XmlRowState::Unchanged;
    std::vector<Variant> original; // Modified rows only
    quint64 sequence = 0;          // order of the change in the change log
};

struct XmlDataPacket {
    std::vector<FieldDescriptor> fields;
    std::vector<XmlRow> rows;
};

QByteArray writeXmlDataPacket(const XmlDataPacket& packet);
// Raises EDatabaseError for text that is not such a packet.
XmlDataPacket readXmlDataPacket(const QByteArray& xml);

} // namespace platform
