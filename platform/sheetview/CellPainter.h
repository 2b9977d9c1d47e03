// Painting of a page's cells, shared by the grid view and the print renderer: fills with the
// palette, gridlines, display texts with their fonts, alignment, wrapping and overflow into
// empty neighbours, merged cells drawn as one, and borders of every line style the model
// keeps. It paints in page pixels (the geometry's offsets); callers translate, clip and scale
// the painter.
#pragma once

#include "platform/sheetview/SheetGeometry.h"
#include "platform/spreadsheet/Style.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QStaticText>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace vexa::sheet {

class TSheet;
class TWorkbook;

// One cell as it is about to be painted. A hook may change the colours, the font or the text,
// or draw the cell itself and set Handled; borders are drawn afterwards in either case.
struct TCellPaint {
    int Sheet = 0; // page index
    int Col = 0;   // the cell (the top-left cell of a merge)
    int Row = 0;
    QRect Rect; // the cell's area in the painter's coordinates, merges whole
    QPainter* Painter = nullptr;
    QColor Background;    // the fill; the view's cell background for an automatic fill
    QColor TextColor;     // the font colour
    QFont Font;           // the cell's font at the paint scale
    QString Text;         // the display text
    bool Handled = false; // the hook painted fill and text itself
};
using TCellPaintHook = std::function<void(TCellPaint&)>;

// How cells are painted.
struct TCellPaintOptions {
    bool Gridlines = true;                       // light lines between cells
    QColor GridColor = QColor(0xD4, 0xD4, 0xD4); // their colour
    QColor CellBackground = Qt::white;           // colour of cells with the automatic fill
    TCellPaintHook BeforePaintCell;              // called for every cell painted
    // Texts painted once on a plain ground are kept as the pixels they left and copied on
    // later paints, which is much cheaper than blending their glyphs again. For a caller
    // that filled the cells with CellBackground before, on a raster image painted through a
    // whole-pixel translation (a widget's backing store); not with a hook, which may paint
    // the ground itself.
    bool CopyTexts = false;
};

// The family a cell font of this name is drawn with: the name when it is installed, else
// WenQuanYi (a dependency of this system) when it is installed. Templates name Windows
// families (宋体, 黑体) that Linux machines lack; left to the font fallback, Chinese text
// comes from the locale's default family, which may share its ideograph glyphs with radical
// code points: PDF readers then extract radicals (⼈ for 人) instead of what was printed.
QString CellFontFamily(const QString& name);

// The Qt rectangle of a rectangle of pixels.
inline QRect ToQRect(const TPixelRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// The colour of a palette index in the workbook's own palette; the fallback for the automatic
// index.
QColor PaletteQColor(const TWorkbook& book, uint8_t index, const QColor& automatic);
// The same in the default palette, for colours that belong to no workbook.
QColor PaletteQColor(uint8_t index, const QColor& automatic);

// Draws a check box of 12 by 12 page pixels centred in a cell, ticked or not, on a white
// (or, read-only, light grey) ground: what a check-box hook draws instead of the cell's text.
void DrawCheckBox(QPainter& painter, const QRect& cell, bool checked, bool readOnly = false);

class TCellPainter {
public:
    TCellPainter();
    ~TCellPainter();
    TCellPainter(const TCellPainter&) = delete;
    TCellPainter& operator=(const TCellPainter&) = delete;

    // Paints a rectangle of cells of a page laid out by the geometry (built for the same
    // page), with merges that reach into it painted whole. Fonts follow the geometry's zoom.
    void Paint(QPainter& painter, const TSheet& sheet, const TSheetGeometry& geometry,
               const TRect& cells, const TCellPaintOptions& options);

    // The font of a style index at a zoom, cached: also the in-place editor's font.
    const QFont& FontOf(const TWorkbook& book, uint32_t styleIndex, int zoomPercent);

    // Forgets the cached fonts (another workbook).
    void ClearFonts();

    // Keeps the shaped texts of this many cells between paints, with a margin for scrolling,
    // and the copied pixels of texts up to the pixels shown (texts lie inside their cells, so
    // those of one screen always fit): a view tells it what it shows, so that a repaint finds
    // every text already shaped and, with CopyTexts, already drawn.
    void KeepTextsFor(qsizetype visibleCells, qsizetype visiblePixels = 0);
    // The bytes the copied pixels of texts take now.
    qsizetype KeptTextPixelBytes() const { return pixelBytes_; }

private:
    struct TCachedFont {
        QFont Font;
        QFontMetricsF Metrics;
        explicit TCachedFont(const QFont& font) : Font(font), Metrics(font) {}
    };
    // The pixels a text left on a plain ground at a position's fraction of a pixel.
    struct TTextPixels {
        QRgb Color = 0;
        QRgb Ground = 0;
        int SubX = 0; // the fractions of the text's device position, in 1/64 pixel
        int SubY = 0;
        QPoint Offset; // of the image from the text's position rounded down
        QImage Image;
    };
    struct TLaidOutText {
        QStaticText Text;
        qreal Width = 0;
        std::optional<QRectF> Ink; // the glyphs' outlines from the origin on the baseline
        bool Seen = false;         // drawn before
        bool Copyable = true;      // false once it left pixels beyond what is read back
        std::vector<TTextPixels> Pixels;
    };
    // A text's place on the device before it is drawn: its slot (its box with a margin,
    // inside the cell, all ground) and the pixels on a ring round it.
    struct TReading {
        QRect Ring;
        std::vector<QRgb> Outline;
    };
    // The device a paint copies texts to, and where it may read them back.
    struct TCopyTarget {
        const QImage* Device = nullptr;
        QPoint Shift;      // device position of the painter's origin
        QRegion Reach;     // device pixels the paint may change
        bool Read = false; // texts drawn now may be read back
    };
    // A number (its bits: -0 is not 0 to a format) under a format: what its display text
    // depends on.
    struct TNumberFormat {
        uint64_t Number = 0;
        uint16_t FormatIndex = 0;
        std::string FormatString;
        bool operator==(const TNumberFormat&) const = default;
    };
    struct TNumberFormatHash {
        size_t operator()(const TNumberFormat& key) const;
    };
    struct TItem;
    const QString& NumberText(double number, const TStyle& style);
    const TCachedFont& FontEntry(const TWorkbook& book, uint32_t styleIndex, int zoomPercent);
    TLaidOutText& LaidOut(const TCachedFont& font, const QString& text);
    void PaintText(QPainter& painter, const TSheet& sheet, const TSheetGeometry& geometry,
                   const TItem& item, const TRect& cells);
    std::optional<TCopyTarget> CopyTargetOf(QPainter& painter, const TCellPaintOptions& options);
    void DrawKept(QPainter& painter, const TCachedFont& font, const QString& text,
                  const QPointF& topLeft, const TItem& item);
    bool CopyKept(QPainter& painter, const TLaidOutText& laidOut, const QPointF& topLeft,
                  const QRect& ground, QRgb color, QRgb groundColor) const;
    std::optional<TReading> ReadBefore(TLaidOutText& laidOut, const TCachedFont& font,
                                       const QString& text, const QPointF& topLeft,
                                       const QRect& ground, QRgb groundColor) const;
    void ReadAfter(TLaidOutText& laidOut, const TReading& reading, const QPointF& topLeft,
                   QRgb color, QRgb groundColor);
    void ForgetTexts();
    void ForgetPixels();
    void PaintBorders(QPainter& painter, const TSheet& sheet, const TSheetGeometry& geometry,
                      const TRect& cells, const std::vector<TRect>& merges);

    const TWorkbook* fontBook_ = nullptr;
    int fontZoom_ = 0;
    std::vector<std::unique_ptr<TCachedFont>> fonts_; // by style index
    // Texts shaped once for a font: shaping costs more than drawing, and every repaint
    // draws the same texts again. Emptied when it outgrows its bound, which is a few screens
    // of the cells shown.
    QHash<QPair<const TCachedFont*, QString>, TLaidOutText> texts_;
    qsizetype maxTexts_;
    // Display texts of numbers: formatting a number costs more than drawing it copied.
    std::unordered_map<TNumberFormat, QString, TNumberFormatHash> numberTexts_;
    // The copied pixels of texts, all from devices alike (format, kind, text hints): pixels
    // of another kind of device would differ.
    qsizetype pixelBytes_ = 0;
    qsizetype maxPixelBytes_ = 0;
    uint64_t pixelDevice_ = 0;
    std::optional<TCopyTarget> target_; // during a paint with CopyTexts
};

} // namespace vexa::sheet
