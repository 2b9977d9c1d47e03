// FONT, FORMAT, XF and PALETTE records.
#include "platform/xls/BiffStyles.h"

#include "platform/spreadsheet/Style.h"
#include "platform/xls/BiffStrings.h"

namespace vexa::xls {

namespace {

// The bold flag repeats what the weight says; older readers look only at the flag.
constexpr std::uint16_t FontBold = 0x0001;
constexpr std::uint16_t FontItalic = 0x0002;
constexpr std::uint16_t FontStrikeout = 0x0008;
constexpr std::uint16_t XfLocked = 0x0001;
constexpr std::uint16_t XfHidden = 0x0002;
constexpr std::uint16_t XfStyle = 0x0004;

} // namespace

const TPalette& DefaultPalette() {
    return sheet::DefaultPalette;
}

// Starts from the default palette and overwrites the leading entries, so a record listing fewer
// than 56 colours leaves the rest at their defaults.
TPalette ReadPalette(const TBiffRecord& record) {
    TBiffCursor in(record);
    TPalette palette = DefaultPalette();
    std::size_t count = in.U16();
    // Checked before the loop because palette[i] has no range check of its own.
    in.Check(count <= PaletteSize, "more than 56 colours");
    for (std::size_t i = 0; i < count; ++i) {
        // The bytes stand in the order red, green, blue and one unused byte; 12 34 56 00 (hex)
        // becomes 0x123456. The declarators are evaluated left to right, so the three reads keep
        // the file's order.
        std::uint32_t r = in.U8(), g = in.U8(), b = in.U8();
        in.Skip(1);
        palette[i] = (r << 16) | (g << 8) | b;
    }
    return palette;
}

std::string WritePalette(const TPalette& palette) {
    TBiffBuffer out;
    // The count is always the full 56, even when the palette equals the default, so ReadPalette
    // replaces each entry.
    out.U16(PaletteSize);
    for (std::uint32_t color : palette) {
        out.U8(static_cast<std::uint8_t>(color >> 16));
        out.U8(static_cast<std::uint8_t>(color >> 8));
        out.U8(static_cast<std::uint8_t>(color));
        out.U8(0);
    }
    return out.Data();
}

std::uint32_t PaletteColor(const TPalette& palette, std::uint16_t index, std::uint32_t fallback) {
    // Indexes 0-7 share the entries of 8-15: index 2 and index 10 both give palette[2].
    if (index < FirstPaletteIndex)
        return palette[index];
    // Index 8 maps to palette[0] and 63 to palette[55]; 64 and above fall through to the fallback.
    if (index < FirstPaletteIndex + PaletteSize)
        return palette[index - FirstPaletteIndex];
    return fallback;
}

TBiffFont ReadFont(const TBiffRecord& record) {
    // The reads follow the record's field order, so none can be moved without misreading those
    // after it.
    TBiffCursor in(record);
    TBiffFont font;
    font.Height = in.U16();
    std::uint16_t flags = in.U16();
    font.Italic = flags & FontItalic;
    font.Strikeout = flags & FontStrikeout;
    font.Color = in.U16();
    font.Weight = in.U16();
    // A set flag raises a lighter weight to 700 but keeps a heavier one: 400 becomes 700, 900
    // stays 900.
    if ((flags & FontBold) && font.Weight < BoldWeight)
        font.Weight = BoldWeight;
    font.Script = in.U16();
    font.Underline = in.U8();
    font.Family = in.U8();
    font.Charset = in.U8();
    in.Skip(1);
    font.Name = ReadShortUnicodeString(in);
    return font;
}

std::string WriteFont(const TBiffFont& font) {
    TBiffBuffer out;
    out.U16(font.Height);
    // The bold flag is derived from the weight, so the two agree in what is written; a weight of
    // 600 leaves it clear.
    out.U16((font.Weight >= BoldWeight ? FontBold : 0) | (font.Italic ? FontItalic : 0) |
            (font.Strikeout ? FontStrikeout : 0));
    out.U16(font.Color);
    out.U16(font.Weight);
    out.U16(font.Script);
    out.U8(font.Underline);
    out.U8(font.Family);
    out.U8(font.Charset);
    out.U8(0);
    WriteShortUnicodeString(out, font.Name);
    return out.Data();
}

TBiffXf ReadXf(const TBiffRecord& record) {
    TBiffCursor in(record);
    TBiffXf xf;
    xf.Font = in.U16();
    xf.Format = in.U16();
    std::uint16_t type = in.U16();
    xf.Locked = type & XfLocked;
    xf.Hidden = type & XfHidden;
    xf.IsStyle = type & XfStyle;
    // The low four bits are flags and the upper twelve the parent: 0xFFF5 is a locked style XF
    // with parent 0xFFF.
    xf.Parent = type >> 4;
    std::uint8_t align = in.U8();
    // Bits 0-2 are horizontal, bit 3 wrap, bits 4-6 vertical: 0x2A means centred, wrapped and
    // bottom.
    xf.Horizontal = align & 0x07;
    xf.Wrap = align & 0x08;
    xf.Vertical = (align >> 4) & 0x07;
    xf.Rotation = in.U8();
    std::uint8_t indent = in.U8();
    xf.Indent = indent & 0x0F;
    xf.Shrink = indent & 0x10;
    xf.UsedAttributes = in.U8() >> 2;
    std::uint32_t border1 = in.U32();
    std::uint32_t border2 = in.U32();
    std::uint16_t fill = in.U16();
    // The low 16 bits of border1 hold one four-bit line style per side, left side lowest.
    for (int side = 0; side < 4; ++side)
        xf.BorderStyle[side] = (border1 >> (4 * side)) & 0x0F;
    // Colours are seven bits wide and split over both words: left and right in border1, top and
    // bottom in border2.
    xf.BorderColor[0] = (border1 >> 16) & 0x7F;
    xf.BorderColor[1] = (border1 >> 23) & 0x7F;
    xf.BorderColor[2] = border2 & 0x7F;
    xf.BorderColor[3] = (border2 >> 7) & 0x7F;
    xf.Pattern = (border2 >> 26) & 0x3F;
    xf.PatternColor = fill & 0x7F;
    xf.PatternBackground = (fill >> 7) & 0x7F;
    return xf;
}

// Packs the fields at the positions ReadXf takes them from; a change to one layout must be made in
// both. Each value is masked to its width so that an oversized one cannot spill into its
// neighbours.
std::string WriteXf(const TBiffXf& xf) {
    TBiffBuffer out;
    out.U16(xf.Font);
    out.U16(xf.Format);
    out.U16(static_cast<std::uint16_t>((xf.Locked ? XfLocked : 0) | (xf.Hidden ? XfHidden : 0) |
                                       (xf.IsStyle ? XfStyle : 0) | (xf.Parent << 4)));
    out.U8(static_cast<std::uint8_t>((xf.Horizontal & 0x07) | (xf.Wrap ? 0x08 : 0) |
                                     ((xf.Vertical & 0x07) << 4)));
    out.U8(xf.Rotation);
    out.U8(static_cast<std::uint8_t>((xf.Indent & 0x0F) | (xf.Shrink ? 0x10 : 0)));
    out.U8(static_cast<std::uint8_t>(xf.UsedAttributes << 2));
    std::uint32_t border1 = 0;
    for (int side = 0; side < 4; ++side)
        border1 |= static_cast<std::uint32_t>(xf.BorderStyle[side] & 0x0F) << (4 * side);
    border1 |= static_cast<std::uint32_t>(xf.BorderColor[0] & 0x7F) << 16;
    border1 |= static_cast<std::uint32_t>(xf.BorderColor[1] & 0x7F) << 23;
    // The pattern is widened to unsigned before the shift because it reaches bit 31. Default
    // colours and no pattern give 0x2040.
    std::uint32_t border2 = (xf.BorderColor[2] & 0x7Fu) | ((xf.BorderColor[3] & 0x7Fu) << 7) |
                            (static_cast<std::uint32_t>(xf.Pattern & 0x3F) << 26);
    out.U32(border1);
    out.U32(border2);
    out.U16(static_cast<std::uint16_t>((xf.PatternColor & 0x7F) |
                                       ((xf.PatternBackground & 0x7F) << 7)));
    return out.Data();
}

std::string BuiltInFormat(std::uint16_t index) {
    struct TEntry {
        std::uint16_t Index;
        const char* Code;
    };
    // The backslashes in format 13 keep its question marks and slash from being read as a
    // trigraph; the string itself holds plain question marks.
    static constexpr TEntry Formats[] = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {5, "\"$\"#,##0_);(\"$\"#,##0)"},
        {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
        {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
        {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/?\?"},
        {14, "m/d/yy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yy h:mm"},
        {37, "#,##0_);(#,##0)"},
        {38, "#,##0_);[Red](#,##0)"},
        {39, "#,##0.00_);(#,##0.00)"},
        {40, "#,##0.00_);[Red](#,##0.00)"},
        {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
        {42, "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
        {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
        {44, "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mm:ss.0"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    for (const TEntry& entry : Formats)
        if (entry.Index == index)
            return entry.Code;
    // Indexes absent from the table, such as 23-36, give an empty string.
    return {};
}

} // namespace vexa::xls
