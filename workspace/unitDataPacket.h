// Data packets: the rows of a select written to and read from the XML form of the client data
// set, the shape of the table files inside a backup.
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="ID" fieldtype="i4"/>  <FIELD attrname="Name" fieldtype="string.uni"
//     WIDTH="40"/> ...</FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW RowState="4" ID="1" Name="..."/>...</ROWDATA></DATAPACKET>
//
// A NULL value is an absent attribute. Field types written: "i4" and "i8" (integers), "r8"
// (floats, in their shortest text that reads back to the same number) and "string.uni";
// read besides: "string", "boolean", "dateTime" (yyyymmddThh:nn:sszzz) and the other integer
// and float names. Packets are written in UTF-8 and read in the encoding they declare (GBK
// packets of earlier versions included).
#pragma once

#include "core/utils/unitVexaException.h"
#include "platform/dataset/Value.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace vexa {

namespace dataset {
class TDataSet;
}

// A packet that cannot be read, or a value that XML cannot carry.
class EDataPacketError : public TVexaException {
public:
    explicit EDataPacketError(const std::string& message) : TVexaException(message) {}
};

// One column of a packet.
struct TDataPacketField {
    std::string Name; // attrname
    std::string Type; // fieldtype as written
    int Width = 0;    // WIDTH of string fields, 0 otherwise
};

// The columns and rows of a packet; each row holds one value per field.
class TDataPacket {
public:
    std::vector<TDataPacketField> Fields;
    std::vector<std::vector<dataset::TValue>> Rows;

    // The position of the field of that name (any letter case); -1 when there is none.
    int FieldIndex(std::string_view name) const;
    // The value of a row's field by name; NULL when the packet has no such field.
    const dataset::TValue& Value(std::size_t row, std::string_view name) const;
    // The same as text (NULL: "").
    std::string Text(std::size_t row, std::string_view name) const;
};

// The packet of every row of an open data set, from its first row on (the data set is left
// on its last row).
TDataPacket DataSetToPacket(dataset::TDataSet& dataSet);

// The packet's XML text. Raises EDataPacketError for a text XML cannot carry (control
// characters other than tab, line feed and carriage return).
std::string DataPacketToXml(const TDataPacket& packet);

// The packet in the XML text's bytes. Raises EDataPacketError for bytes that are no data
// packet or hold a value its field type cannot read.
TDataPacket XmlToDataPacket(const std::string& bytes);

// DataPacketToXml into a file, replacing it atomically; rtl::EInOutError when it cannot be
// written.
void SaveDataPacket(const TDataPacket& packet, const std::string& fileName);

// XmlToDataPacket of a file's bytes; rtl::EInOutError when it cannot be read.
TDataPacket LoadDataPacket(const std::string& fileName);

} // namespace vexa
