// The formatting records of a BIFF8 workbook: FONT, FORMAT, XF and PALETTE, with the built-in
// number formats and the default colour palette that files leave implicit.
#pragma once

#include "platform/xls/BiffRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa::xls {

// Colour indexes with a fixed meaning.
inline constexpr std::uint16_t ColorAutomatic = 0x7FFF; // the font's default colour
inline constexpr std::uint16_t ColorForeground = 64;    // the window's text colour
inline constexpr std::uint16_t ColorBackground = 65;    // the window's background
// The first colour index the PALETTE record sets; 0-7 are fixed copies of 8-15.
inline constexpr std::uint16_t FirstPaletteIndex = 8;
inline constexpr std::size_t PaletteSize = 56;

// A palette of 0xRRGGBB colours for indexes 8-63.
using TPalette = std::array<std::uint32_t, PaletteSize>;

// The palette a file without a PALETTE record uses: the model's own 56 colours.
const TPalette& DefaultPalette();
// The colours of a PALETTE record over the default palette.
TPalette ReadPalette(const TBiffRecord& record);
// The payload of a PALETTE record.
std::string WritePalette(const TPalette& palette);
// The 0xRRGGBB colour of a colour index; system and automatic colours give the fallback.
std::uint32_t PaletteColor(const TPalette& palette, std::uint16_t index, std::uint32_t fallback);

// The weight of bold text.
inline constexpr std::uint16_t BoldWeight = 700;

// A FONT record.
struct TBiffFont {
    std::uint16_t Height = 200; // in twips (1/20 point)
    bool Italic = false;
    bool Strikeout = false;
    std::uint16_t Color = ColorAutomatic; // colour index
    std::uint16_t Weight = 400;           // 400 normal, 700 bold
    std::uint16_t Script = 0;             // 0 normal, 1 superscript, 2 subscript
    std::uint8_t Underline = 0;           // 0 none, 1 single, 2 double, 0x21 single accounting...
    std::uint8_t Family = 0;
    std::uint8_t Charset = 0;
    std::string Name = "Arial";
    bool operator==(const TBiffFont&) const = default;
};
TBiffFont ReadFont(const TBiffRecord& record); // parses a FONT record
std::string WriteFont(const TBiffFont& font);  // a FONT payload

// Borders and fills of an XF record use these line styles and pattern codes.
inline constexpr std::uint8_t PatternNone = 0;
inline constexpr std::uint8_t PatternSolid = 1;

// An XF record: a cell or style format.
struct TBiffXf {
    std::uint16_t Font = 0;   // index into the fonts (index 4 is never used)
    std::uint16_t Format = 0; // number format index
    bool Locked = true;
    bool Hidden = false;         // formula hidden when the sheet is protected
    bool IsStyle = false;        // a style XF, not a cell XF
    std::uint16_t Parent = 0;    // the style XF a cell XF derives from
    std::uint8_t Horizontal = 0; // 0 general, 1 left, 2 centre, 3 right, 4 fill, 5 justify
    bool Wrap = false;
    std::uint8_t Vertical = 2; // 0 top, 1 centre, 2 bottom, 3 justify
    std::uint8_t Rotation = 0;
    std::uint8_t Indent = 0;
    bool Shrink = false;
    std::uint8_t UsedAttributes = 0;           // which groups differ from the parent style (6 bits)
    std::array<std::uint8_t, 4> BorderStyle{}; // left, right, top, bottom line styles
    std::array<std::uint8_t, 4> BorderColor{ColorForeground, ColorForeground, ColorForeground,
                                            ColorForeground};
    std::uint8_t Pattern = PatternNone; // fill pattern
    std::uint8_t PatternColor = ColorForeground;
    std::uint8_t PatternBackground = ColorBackground;
    bool operator==(const TBiffXf&) const = default;
};
TBiffXf ReadXf(const TBiffRecord& record); // parses an XF record
std::string WriteXf(const TBiffXf& xf);    // an XF payload

// The code of a built-in number format (indexes 0-49), or empty.
std::string BuiltInFormat(std::uint16_t index);
// The first index free for the formats a workbook defines.
inline constexpr std::uint16_t FirstCustomFormat = 164;

} // namespace vexa::xls
