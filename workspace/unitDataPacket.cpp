// The XML form of data packets, written as text and read with pugixml after the bytes have
// been decoded from their declared encoding.
#include "workspace/unitDataPacket.h"

#include "core/xml/XUtils.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexa {

namespace {

// Turns rows of a data set into packet XML and turns packet bytes back into typed rows. On the way
// out, DataSetToPacket collects the rows, FieldOf derives a type for each column from its values,
// and DataPacketToXml escapes everything through AttributeText. On the way in, XmlToDataPacket
// decodes and parses the bytes, collects the fields, checks the row count against the packet's
// size, and converts attributes with ReadValue. Malformed input ends in Bad, so it surfaces as
// EDataPacketError with no partial packet returned. The saving and loading functions wrap these
// two conversions.
const dataset::TValue Null;

// Bounds of what a packet may make the reader allocate: its bytes, its fields, and the values
// of its rows beyond one value per byte of the packet.
constexpr std::size_t MaxPacketBytes = std::size_t{1} << 30;
constexpr std::size_t MaxFields = 1024;
// A flat allowance, so that a small packet with many absent attributes is still accepted; beyond
// it the packet's own bytes must account for the values.
constexpr std::size_t MaxFreeValues = std::size_t{1} << 20;

bool IsIntegerType(std::string_view type) {
    for (const char* name : {"i1", "i2", "i4", "i8", "ui1", "ui2", "ui4", "ui8"})
        if (type == name)
            return true;
    return false;
}

bool IsFloatType(std::string_view type) {
    return type == "r8" || type == "r4" || type == "fixed" || type == "fixedFMT";
}

// The shortest text that reads back as the same double.
std::string FloatText(double value) {
    // Shortest form needs at most 24 characters, as in -2.2250738585072014e-308, so the conversion
    // cannot run out of room.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// An attribute value: the predefined entities, and the three control characters XML allows as
// references so that they survive attribute normalisation.
std::string AttributeText(const std::string& text) {
    // Checked once for the whole text, because the loop below copies bytes from 0x80 up unchanged
    // and would pass a broken sequence into the XML.
    if (!rtl::IsValidUtf8(text))
        throw EDataPacketError("数据包无法保存非文本的值");
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            // The cast matters where char is signed: without it the bytes of non-ASCII characters
            // would be negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                throw EDataPacketError("数据包无法保存含控制字符的值");
            out += c;
        }
    }
    return out;
}

// Doubles bypass ValueToString, which TDataPacket::Text uses, so that the written number reads
// back exactly.
std::string ValueText(const dataset::TValue& value) {
    if (const double* number = std::get_if<double>(&value))
        return FloatText(*number);
    return dataset::ValueToString(value);
}

// The length of a text in UTF-16 units, which the width of a string field counts.
std::size_t Utf16Units(const std::string& text) {
    // Continuation bytes are skipped and each lead byte counts once, or twice from 0xF0 up, where
    // UTF-16 needs a surrogate pair. "A", a Chinese character and an emoji give 1 + 1 + 2 = 4.
    std::size_t units = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    return units;
}

// The field type that holds every non-NULL value of a column.
TDataPacketField FieldOf(const std::string& name,
                         const std::vector<std::vector<dataset::TValue>>& rows,
                         std::size_t column) {
    // NULL values match no branch below and so have no influence on the type.
    bool anyFloat = false, anyText = false, wide = false;
    std::size_t units = 0;
    for (const auto& row : rows) {
        const dataset::TValue& value = row[column];
        if (const auto* integer = std::get_if<std::int64_t>(&value))
            wide = wide || *integer < INT32_MIN || *integer > INT32_MAX;
        else if (std::holds_alternative<double>(value))
            anyFloat = true;
        else if (const auto* text = std::get_if<std::string>(&value)) {
            anyText = true;
            units = std::max(units, Utf16Units(*text));
        }
    }
    // Text wins over numbers in a mixed column, whose numbers then read back as strings. The width
    // is two bytes per UTF-16 unit, at least one unit: a longest text of 20 units gives 40, and a
    // column without rows gives 2.
    if (anyText || (!anyFloat && !wide && rows.empty()))
        return {name, "string.uni", static_cast<int>(std::max<std::size_t>(units, 1) * 2)};
    if (anyFloat)
        return {name, "r8", 0};
    // 2147483647 still fits i4, while 2147483648 makes the column i8. A column that has rows but
    // holds nothing except NULL also ends here, as i4.
    return {name, wide ? "i8" : "i4", 0};
}

[[noreturn]] void Bad(const std::string& what) {
    throw EDataPacketError("数据包格式错误：" + what);
}

// A dateTime, date or time text of the client data set ("20180101T08:30:00000").
double ReadDateTime(std::string_view text, const std::string& where) {
    // The default date is day zero of TDateTime, so a text with just a time yields the fraction of
    // a day alone.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millis = 0;
    std::string_view date = text, time;
    if (std::size_t t = text.find('T'); t != std::string_view::npos) {
        date = text.substr(0, t);
        time = text.substr(t + 1);
    } else if (text.find(':') != std::string_view::npos) {
        date = {};
        time = text;
    }
    // The whole part must be digits that convert; leftovers such as the "x" in "1x" are an error
    // instead of being ignored.
    auto number = [&](std::string_view part, int& out) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        if (error != std::errc() || end != part.data() + part.size())
            Bad(where + " 不是日期：" + std::string(text));
    };
    if (!date.empty()) {
        // The exact length keeps the substr offsets below in range.
        if (date.size() != 8)
            Bad(where + " 不是日期：" + std::string(text));
        number(date.substr(0, 4), year);
        number(date.substr(4, 2), month);
        number(date.substr(6, 2), day);
    }
    if (!time.empty()) {
        // The length test comes first because it protects the index accesses after it.
        if (time.size() < 8 || time[2] != ':' || time[5] != ':')
            Bad(where + " 不是时间：" + std::string(text));
        number(time.substr(0, 2), hour);
        number(time.substr(3, 2), minute);
        number(time.substr(6, 2), second);
        // Milliseconds follow the seconds without a separator: "08:30:15250" is 15 seconds and 250
        // milliseconds.
        if (time.size() > 8)
            number(time.substr(8), millis);
    }
    rtl::TDateTime d = 0, t = 0;
    if (!rtl::TryEncodeDate(year, month, day, d) ||
        !rtl::TryEncodeTime(hour, minute, second, millis, t))
        Bad(where + " 不是日期：" + std::string(text));
    return d + t;
}

// A value of the row (counted from 0) in its field's type.
dataset::TValue ReadValue(const TDataPacketField& field, const char* text, std::size_t row) {
    const std::string where = "第 " + std::to_string(row + 1) + " 行的 " + field.Name;
    std::string_view view(text);
    if (IsIntegerType(field.Type)) {
        std::int64_t value = 0;
        // An empty attribute fails here, as does a ui8 value above 9223372036854775807, since all
        // integer types share int64.
        auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
        if (error != std::errc() || end != view.data() + view.size())
            Bad(where + " 不是整数：" + std::string(view));
        return value;
    }
    if (IsFloatType(field.Type)) {
        double value = 0;
        auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
        // from_chars accepts "inf" and "nan", hence the separate test for a finite number.
        if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
            Bad(where + " 不是数值：" + std::string(view));
        return value;
    }
    // Any spelling other than these four reads as 0 and raises no error.
    if (field.Type == "boolean")
        return std::int64_t{view == "TRUE" || view == "True" || view == "true" || view == "1"};
    if (field.Type == "dateTime" || field.Type == "date" || field.Type == "time")
        return ReadDateTime(view, where);
    // String types and unknown type names arrive here; the text is kept whole, whatever the
    // field's Width.
    return std::string(view);
}

} // namespace

int TDataPacket::FieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (dataset::SameName(Fields[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const dataset::TValue& TDataPacket::Value(std::size_t row, std::string_view name) const {
    int index = FieldIndex(name);
    // A missing field returns the shared Null before the row is looked at; for a known field, a
    // row out of range throws std::out_of_range. The reference points into Rows and lasts until
    // they change.
    return index < 0 ? Null : Rows.at(row)[static_cast<std::size_t>(index)];
}

std::string TDataPacket::Text(std::size_t row, std::string_view name) const {
    return dataset::ValueToString(Value(row, name));
}

TDataPacket DataSetToPacket(dataset::TDataSet& dataSet) {
    TDataPacket packet;
    const auto& fields = dataSet.Fields();
    // Rows are collected before the fields, because FieldOf needs a column's values to choose its
    // type.
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        std::vector<dataset::TValue> row;
        row.reserve(fields.size());
        for (const auto& field : fields)
            row.push_back(field->Value());
        packet.Rows.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        packet.Fields.push_back(FieldOf(fields[i]->FieldName(), packet.Rows, i));
    return packet;
}

std::string DataPacketToXml(const TDataPacket& packet) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const TDataPacketField& field : packet.Fields) {
        xml += "<FIELD attrname=\"" + AttributeText(field.Name) + "\" fieldtype=\"" +
               AttributeText(field.Type) + "\"";
        if (field.Width > 0)
            xml += " WIDTH=\"" + std::to_string(field.Width) + "\"";
        xml += "/>";
    }
    xml += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const auto& row : packet.Rows) {
        xml += "<ROW";
        // A row shorter than the field list is written as if its remaining values were NULL. An
        // empty string is still written, as an empty attribute, which keeps it distinct from NULL.
        for (std::size_t i = 0; i < packet.Fields.size() && i < row.size(); ++i)
            if (!dataset::IsNull(row[i]))
                xml += " " + AttributeText(packet.Fields[i].Name) + "=\"" +
                       AttributeText(ValueText(row[i])) + "\"";
        xml += "/>";
    }
    xml += "</ROWDATA></DATAPACKET>\r\n";
    return xml;
}

TDataPacket XmlToDataPacket(const std::string& bytes) {
    if (bytes.size() > MaxPacketBytes)
        Bad("数据包超过 " + std::to_string(MaxPacketBytes >> 20) + " MB");
    std::string text;
    // Decoding errors are rethrown as EDataPacketError, so callers handle one type for bad
    // content.
    try {
        text = DecodeXmlDocument(bytes);
    } catch (const EXmlError& e) {
        Bad(e.what());
    }
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        Bad(parsed.description());
    // Looking up a child of a null pugixml node gives another null node, so the chain can be
    // tested once at its end.
    pugi::xml_node root = document.child("DATAPACKET");
    pugi::xml_node fields = root.child("METADATA").child("FIELDS");
    if (!root || !fields)
        Bad("缺少 DATAPACKET/METADATA/FIELDS");
    TDataPacket packet;
    // Each attribute name leads to its fields (a name may stand for several).
    std::unordered_map<std::string_view, std::vector<std::size_t>> fieldsByName;
    for (pugi::xml_node field : fields.children("FIELD")) {
        if (packet.Fields.size() == MaxFields)
            Bad("字段多于 " + std::to_string(MaxFields) + " 个");
        TDataPacketField entry{field.attribute("attrname").value(),
                               field.attribute("fieldtype").value(),
                               field.attribute("WIDTH").as_int()};
        if (entry.Name.empty())
            Bad("字段没有名称");
        // The key views the document's own memory, not entry.Name, which moves with entry and
        // again when Fields grows. The document must therefore outlive the map.
        fieldsByName[field.attribute("attrname").value()].push_back(packet.Fields.size());
        packet.Fields.push_back(std::move(entry));
    }
    // Rows cost a value per field whether their attributes are there or not: the packet's
    // size has to pay for them.
    const pugi::xml_object_range rows = root.child("ROWDATA").children("ROW");
    const std::size_t rowCount = static_cast<std::size_t>(std::distance(rows.begin(), rows.end()));
    // Dividing avoids an overflow that rows times fields could cause, and the first test avoids
    // dividing by zero. With 1,000,000 bytes and 10,000 rows, (1048576 + 1000000) / 10000 allows
    // 204 fields.
    if (rowCount > 0 && packet.Fields.size() > (MaxFreeValues + text.size()) / rowCount)
        Bad(std::to_string(rowCount) + " 行 " + std::to_string(packet.Fields.size()) +
            " 个字段，与数据包的大小不符");
    packet.Rows.reserve(rowCount);
    for (pugi::xml_node row : rows) {
        // Starts as all NULL, so fields whose attribute is absent need no further step.
        std::vector<dataset::TValue> values(packet.Fields.size());
        std::vector<bool> seen(packet.Fields.size());
        // The first attribute of a name counts, as a lookup by name finds it.
        for (pugi::xml_attribute attribute : row.attributes()) {
            auto found = fieldsByName.find(attribute.name());
            // Attributes that name no field, such as RowState, are ignored. This lookup is
            // case-sensitive, unlike FieldIndex.
            if (found == fieldsByName.end())
                continue;
            for (std::size_t i : found->second)
                if (!seen[i]) {
                    seen[i] = true;
                    values[i] = ReadValue(packet.Fields[i], attribute.value(), packet.Rows.size());
                }
        }
        packet.Rows.push_back(std::move(values));
    }
    return packet;
}

void SaveDataPacket(const TDataPacket& packet, const std::string& fileName) {
    // The XML is complete before the file is touched, so a value that cannot be written leaves an
    // existing file as it was.
    rtl::WriteFileAtomically(fileName, DataPacketToXml(packet));
}

TDataPacket LoadDataPacket(const std::string& fileName) {
    std::error_code error;
    // Checked before reading, to avoid loading an oversized file into memory. On failure file_size
    // returns the largest possible value, so error is tested too; ReadFileBytes then reports the
    // real cause.
    if (std::filesystem::file_size(fileName, error) > MaxPacketBytes && !error)
        Bad(fileName + " 超过 " + std::to_string(MaxPacketBytes >> 20) + " MB");
    return XmlToDataPacket(rtl::ReadFileBytes(fileName));
}

} // namespace vexa
