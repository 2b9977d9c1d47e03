// The default palette and the workbook's table of distinct styles.
#include "platform/spreadsheet/Style.h"

#include <functional>

namespace vexa::sheet {

// Turns palette indexes into RGB values and gives each distinct cell style one number. Intern
// hashes a style, compares it with the stored styles of the same hash and appends it when none is
// equal, so equal styles share an index and an index keeps its meaning while the table lives. The
// constructor stores the default style first, which makes 0 the index At falls back on.
const std::array<uint32_t, 56> DefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

bool PaletteColor(uint8_t index, uint32_t& rgb) {
    if (index >= DefaultPalette.size())
        return false;
    rgb = DefaultPalette[index];
    return true;
}

namespace {
// The hash only narrows the search, since Intern still compares whole styles. Equal styles must
// hash alike, so nothing outside the compared fields may go in.
size_t HashStyle(const TStyle& s) {
    size_t h = std::hash<std::string>()(s.FormatString) ^ std::hash<std::string>()(s.FontName);
    auto mix = [&h](size_t v) { h = h * 1000003u ^ v; };
    mix(s.Locked | s.ReadOnly << 1 | s.HideFormula << 2 | s.Bold << 3 | s.Italic << 4 |
        s.Underline << 5 | s.StrikeOut << 6 | s.WrapText << 7);
    mix(s.FormatIndex);
    mix(s.BackgroundColor << 8 | s.FontColor);
    mix(s.FontHeight);
    mix(static_cast<size_t>(s.HAlign) << 8 | static_cast<size_t>(s.VAlign) << 4 | s.Indent);
    for (const TBorder* b : {&s.Left, &s.Top, &s.Right, &s.Bottom})
        mix(static_cast<size_t>(b->Style) << 8 | b->Color);
    return h;
}
} // namespace

TStyleTable::TStyleTable() {
    Intern(TStyle{});
}

uint32_t TStyleTable::Intern(const TStyle& style) {
    size_t hash = HashStyle(style);
    auto [first, last] = byHash_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (styles_[it->second] == style)
            return it->second;
    auto index = static_cast<uint32_t>(styles_.size());
    styles_.push_back(style);
    byHash_.emplace(hash, index);
    return index;
}

// The reference points into the vector, so a later Intern that grows it can leave the reference
// dangling.
const TStyle& TStyleTable::At(uint32_t index) const {
    return index < styles_.size() ? styles_[index] : styles_[0];
}

} // namespace vexa::sheet
