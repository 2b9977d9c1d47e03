// Cell formats of a workbook: the style record every cell points to by index, the workbook's
// table of distinct styles, and the 56-colour palette that colour indexes refer to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexa::sheet {

// The default 56-colour palette as 0xRRGGBB. A colour index is a position in it (0..55); the
// Excel 97-2003 file format numbers the same colours from 8, so its index is ours + 8.
extern const std::array<uint32_t, 56> DefaultPalette;

// A colour index meaning "automatic": no fill for a background, the window text colour for a
// font or a border. It is the index that follows the palette and its system foreground entry
// (file index 65, the system window background), which the templates use to mark cells left
// with their default fill.
constexpr uint8_t AutomaticColor = 57;

// The palette colour of an index as 0xRRGGBB; automatic and unknown indexes give nothing.
bool PaletteColor(uint8_t index, uint32_t& rgb);

// Horizontal alignment, numbered as the Excel 97-2003 file format stores it.
enum class THorzAlign : uint8_t { General, Left, Center, Right, Fill, Justify, CenterAcross };
// Vertical alignment, numbered as the Excel 97-2003 file format stores it.
enum class TVertAlign : uint8_t { Top, Center, Bottom, Justify };

// Line style of one cell edge, numbered as the Excel 97-2003 file format stores it.
enum class TBorderStyle : uint8_t {
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    Hair,
    MediumDashed,
    DashDot,
    MediumDashDot,
    DashDotDot,
    MediumDashDotDot,
    SlantedDashDot,
};

// One edge of a cell's border.
struct TBorder {
    TBorderStyle Style = TBorderStyle::None; // line style
    uint8_t Color = AutomaticColor;          // palette index
    bool operator==(const TBorder&) const = default;
};

// Everything that formats one cell. Cells share styles through the workbook's style table.
struct TStyle {
    bool Locked = true;       // protected against edits while the sheet is protected
    bool ReadOnly = false;    // refused by the editor, independent of sheet protection
    bool HideFormula = false; // the formula is not shown while the sheet is protected
    uint16_t FormatIndex = 0; // number format: a built-in index or one of the workbook's own
    std::string FormatString; // the format's text; empty means the built-in text of the index
    uint8_t BackgroundColor = AutomaticColor; // solid fill, palette index
    uint8_t FontColor = AutomaticColor;       // palette index
    std::string FontName;                     // empty: the workbook's default font
    uint16_t FontHeight = 0;                  // in twips (1/20 point); 0: default size
    bool Bold = false;                        // font weight
    bool Italic = false;                      // font slant
    bool Underline = false;                   // single underline
    bool StrikeOut = false;                   // struck-through text
    THorzAlign HAlign = THorzAlign::General;  // horizontal alignment
    TVertAlign VAlign = TVertAlign::Bottom;   // vertical alignment
    bool WrapText = false;                    // wrap long text inside the cell
    uint8_t Indent = 0;                       // indent level
    TBorder Left, Top, Right, Bottom;         // the four edges

    bool operator==(const TStyle&) const = default;
};

// The workbook's distinct styles. Index 0 is always the default style; adding a style equal to
// one already present returns that one's index.
class TStyleTable {
public:
    TStyleTable();
    // The index of a style equal to this one, adding it when new.
    uint32_t Intern(const TStyle& style);
    // The style at an index; an unknown index gives the default style.
    const TStyle& At(uint32_t index) const;
    // Number of distinct styles.
    size_t Count() const { return styles_.size(); }

private:
    std::vector<TStyle> styles_;
    std::unordered_multimap<size_t, uint32_t> byHash_;
};

} // namespace vexa::sheet
