// The JET 4 page layout written here (4096-byte pages, integers little-endian):
//   page 0      header: type 0, "Standard Jet DB", version 1 at 0x14, and the 128 bytes from
//               0x18 masked with RC4 under the fixed key 0x6b39dac7 (database key 0: no page
//               is encrypted)
//   page 1      a data page holding the usage maps as rows (one per table and map kind)
//   page 2      the definition of MSysObjects, then its data pages
//   then        for each table its definition page and its data pages
// A definition page: the table block (row count at 16, column counts at 43 and 45, the usage
// map pointers at 55 and 59), 25-byte column blocks from 63, then the column names as UCS-2
// with a 16-bit byte length. A data row: the column count, the fixed columns, the variable
// columns, the end of the variable data, the variable offsets last to first, their count and
// the null mask (a set bit for a present value).
#include "testsupport/JetWriter.h"

#include <array>
#include <stdexcept>

namespace vexa::testsupport {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kDataHeader = 14; // type, 1, free space, owner, stamp, row count
constexpr std::size_t kMapBytes = 64;   // a type-0 usage map covers 8 * 64 pages

using Page = std::string;

void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void Append16(std::string& bytes, std::uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}
void Append32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void AppendDouble(std::string& bytes, double value) {
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    __builtin_memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// UTF-8 to UCS-2 little-endian (characters beyond the basic plane are refused).
std::string Ucs2(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code;
        std::size_t length;
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else {
            throw std::invalid_argument("JET text: only the basic plane is written");
        }
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8.at(i + k)) & 0x3F);
        Append16(out, static_cast<std::uint16_t>(code));
        i += length;
    }
    return out;
}

bool IsFixed(JetType type) {
    return type != JetType::Text && type != JetType::Ole;
}

std::size_t FixedSize(JetType type) {
    switch (type) {
    case JetType::Int:
        return 2;
    case JetType::Long:
        return 4;
    default:
        return 8;
    }
}

// The 128 masked bytes of the header: RC4 with a 4-byte key.
void MaskHeader(std::string& page) {
    std::array<unsigned char, 256> state;
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % 4]) & 0xFF;
        std::swap(state[i], state[j]);
    }
    for (int n = 0, i = 0, j = 0; n < 128; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        page[0x18 + n] = static_cast<char>(page[0x18 + n] ^ state[(state[i] + state[j]) & 0xFF]);
    }
}

Page HeaderPage() {
    Page page(kPage, '\0');
    page[1] = 1;
    page.replace(4, 15, "Standard Jet DB");
    page[0x14] = 1;            // JET 4
    Put16(page, 0x3C, 1252);   // code page (unused by JET 4 readers)
    Put16(page, 0x6E, 0x0409); // sort order
    MaskHeader(page);          // the database key at 0x3E stays 0 once unmasked
    return page;
}

// One encoded row of a table.
std::string EncodeRow(const JetTable& table, const std::vector<JetValue>& values) {
    const auto& columns = table.Columns;
    if (values.size() != columns.size())
        throw std::invalid_argument("JET row of " + table.Name + ": wrong number of values");
    std::string row;
    Append16(row, static_cast<std::uint16_t>(columns.size()));
    std::string mask((columns.size() + 7) / 8, '\0');
    auto present = [&](std::size_t i) {
        mask[i / 8] = static_cast<char>(mask[i / 8] | (1 << (i % 8)));
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!IsFixed(columns[i].Type))
            continue;
        const JetValue& value = values[i];
        const bool null = std::holds_alternative<std::monostate>(value);
        if (!null)
            present(i);
        if (columns[i].Type == JetType::Int || columns[i].Type == JetType::Long) {
            if (!null && !std::holds_alternative<std::int32_t>(value))
                throw std::invalid_argument("JET column " + columns[i].Name + ": an integer");
            const std::int32_t number = null ? 0 : std::get<std::int32_t>(value);
            if (columns[i].Type == JetType::Int)
                Append16(row, static_cast<std::uint16_t>(number));
            else
                Append32(row, static_cast<std::uint32_t>(number));
        } else {
            if (!null && !std::holds_alternative<double>(value))
                throw std::invalid_argument("JET column " + columns[i].Name + ": a float");
            AppendDouble(row, null ? 0.0 : std::get<double>(value));
        }
    }
    std::vector<std::uint16_t> offsets;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (IsFixed(columns[i].Type))
            continue;
        offsets.push_back(static_cast<std::uint16_t>(row.size()));
        const JetValue& value = values[i];
        if (std::holds_alternative<std::monostate>(value))
            continue;
        if (!std::holds_alternative<std::string>(value) || columns[i].Type == JetType::Ole)
            throw std::invalid_argument("JET column " + columns[i].Name + ": a text");
        const std::string text = Ucs2(std::get<std::string>(value));
        if (text.size() / 2 > static_cast<std::size_t>(columns[i].MaxChars))
            throw std::invalid_argument("JET column " + columns[i].Name + ": text too long");
        present(i);
        row += text;
    }
    Append16(row, static_cast<std::uint16_t>(row.size())); // end of the variable data
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        Append16(row, *it);
    Append16(row, static_cast<std::uint16_t>(offsets.size()));
    return row + mask;
}

// Data pages of the owner holding the rows, each page as full as it gets.
std::vector<Page> DataPages(std::uint32_t owner, const std::vector<std::string>& rows) {
    std::vector<Page> pages;
    std::size_t next = 0;
    do {
        Page page(kPage, '\0');
        page[0] = 1;
        page[1] = 1;
        Put32(page, 4, owner);
        std::size_t end = kPage, count = 0;
        while (next < rows.size() && kDataHeader + 2 * (count + 1) + rows[next].size() <= end) {
            end -= rows[next].size();
            page.replace(end, rows[next].size(), rows[next]);
            Put16(page, kDataHeader + 2 * count, static_cast<std::uint16_t>(end));
            ++count;
            ++next;
        }
        if (count == 0 && next < rows.size())
            throw std::invalid_argument("JET row larger than a page");
        Put16(page, 12, static_cast<std::uint16_t>(count));
        Put16(page, 2, static_cast<std::uint16_t>(end - kDataHeader - 2 * count));
        pages.push_back(std::move(page));
    } while (next < rows.size());
    return pages;
}

// A type-0 usage map naming the pages.
std::string UsageMap(const std::vector<std::uint32_t>& pages) {
    std::string map(5 + kMapBytes, '\0'); // type 0, first page 0
    for (std::uint32_t page : pages) {
        if (page >= 8 * kMapBytes)
            throw std::invalid_argument("JET test database too large for its usage maps");
        map[5 + page / 8] = static_cast<char>(map[5 + page / 8] | (1 << (page % 8)));
    }
    return map;
}

// The definition page of a table whose usage map is row `mapRow` of page 1.
Page DefinitionPage(const JetTable& table, std::uint32_t rows, bool system, std::uint8_t mapRow) {
    std::string block(kPage, '\0');
    block[0] = 2;
    block[1] = 1;
    Put32(block, 12, 1625);
    Put32(block, 16, rows);
    block[40] = system ? 0x53 : 0x4E;
    std::uint16_t fixedCount = 0, variableCount = 0;
    for (const JetColumn& column : table.Columns)
        (IsFixed(column.Type) ? fixedCount : variableCount)++;
    const auto columnCount = static_cast<std::uint16_t>(table.Columns.size());
    Put16(block, 41, columnCount);
    Put16(block, 43, variableCount);
    Put16(block, 45, columnCount);
    const std::uint32_t map = (1u << 8) | mapRow;
    Put32(block, 55, map);
    Put32(block, 59, map);
    std::size_t at = 63;
    std::uint16_t fixedOffset = 0, variableIndex = 0;
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const JetColumn& column = table.Columns[i];
        block[at] = static_cast<char>(column.Type);
        Put32(block, at + 1, 1625);
        Put16(block, at + 5, static_cast<std::uint16_t>(i));
        Put16(block, at + 9, static_cast<std::uint16_t>(i));
        if (IsFixed(column.Type)) {
            block[at + 15] = 0x03; // fixed, updatable
            Put16(block, at + 21, fixedOffset);
            Put16(block, at + 23, static_cast<std::uint16_t>(FixedSize(column.Type)));
            fixedOffset = static_cast<std::uint16_t>(fixedOffset + FixedSize(column.Type));
        } else {
            Put16(block, at + 7, variableIndex++);
            block[at + 15] = 0x02; // updatable
            if (column.Type == JetType::Text) {
                Put16(block, at + 11, 0x0409); // general sort order
                Put16(block, at + 23, static_cast<std::uint16_t>(column.MaxChars * 2));
            }
        }
        at += 25;
    }
    for (const JetColumn& column : table.Columns) {
        const std::string name = Ucs2(column.Name);
        Put16(block, at, static_cast<std::uint16_t>(name.size()));
        block.replace(at + 2, name.size(), name);
        at += 2 + name.size();
    }
    Put16(block, at, 0xFFFF); // no variable-column usage maps follow
    at += 2;
    if (at > kPage)
        throw std::invalid_argument("JET definition of " + table.Name + " exceeds one page");
    Put32(block, 8, static_cast<std::uint32_t>(at - 8));
    Put16(block, 2, static_cast<std::uint16_t>(kPage - at));
    return block;
}

} // namespace

std::string WriteJet4Database(const std::vector<JetTable>& tables) {
    const JetTable catalog{"MSysObjects",
                           {{"Id", JetType::Long},
                            {"ParentId", JetType::Long},
                            {"Name", JetType::Text, 128},
                            {"Type", JetType::Int},
                            {"Flags", JetType::Long},
                            {"LvProp", JetType::Ole}},
                           {}};
    // Pages are numbered before they are written: the catalog rows name the definition pages.
    struct Placed {
        const JetTable* table;
        std::vector<std::string> rows;
        std::uint32_t definition = 0;
        std::vector<Page> data;
    };
    std::vector<Placed> placed;
    for (const JetTable& table : tables) {
        Placed entry{&table, {}, 0, {}};
        for (const auto& values : table.Rows)
            entry.rows.push_back(EncodeRow(table, values));
        placed.push_back(std::move(entry));
    }
    std::uint32_t nextPage = 3 + 1; // header, maps, catalog definition, catalog data
    std::vector<std::string> catalogRows;
    for (Placed& entry : placed) {
        entry.data = DataPages(0, entry.rows); // owners are set below
        entry.definition = nextPage;
        nextPage += 1 + static_cast<std::uint32_t>(entry.data.size());
        catalogRows.push_back(EncodeRow(catalog, {static_cast<std::int32_t>(entry.definition),
                                                  std::int32_t{0x0F000001}, entry.table->Name,
                                                  std::int32_t{1}, std::int32_t{0}, JetValue{}}));
    }
    std::vector<Page> catalogData = DataPages(2, catalogRows);
    if (catalogData.size() != 1)
        throw std::invalid_argument("JET test database: too many tables");

    std::vector<std::string> maps = {UsageMap({3})};
    for (Placed& entry : placed) {
        std::vector<std::uint32_t> pages;
        for (std::size_t i = 0; i < entry.data.size(); ++i) {
            Put32(entry.data[i], 4, entry.definition);
            pages.push_back(entry.definition + 1 + static_cast<std::uint32_t>(i));
        }
        maps.push_back(UsageMap(pages));
    }
    std::vector<Page> mapPages = DataPages(0, maps);
    if (mapPages.size() != 1)
        throw std::invalid_argument("JET test database: too many tables");

    std::string file =
        HeaderPage() + mapPages[0] +
        DefinitionPage(catalog, static_cast<std::uint32_t>(catalogRows.size()), true, 0) +
        catalogData[0];
    for (std::size_t t = 0; t < placed.size(); ++t) {
        file += DefinitionPage(*placed[t].table, static_cast<std::uint32_t>(placed[t].rows.size()),
                               false, static_cast<std::uint8_t>(t + 1));
        for (const Page& page : placed[t].data)
            file += page;
    }
    return file;
}

} // namespace vexa::testsupport
