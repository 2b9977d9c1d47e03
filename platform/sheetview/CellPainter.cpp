// Fills, gridlines, texts and borders of a rectangle of cells.
#include "platform/sheetview/CellPainter.h"

#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace vexa::sheet {

namespace {

// How one border line style is drawn: thickness in page pixels, a double line, and a dash
// pattern of alternating on and off lengths (none: solid).
struct TLineShape {
    int Thickness = 1;
    bool Double = false;
    std::vector<int> Pattern;
};

const TLineShape& ShapeOf(TBorderStyle style) {
    static const std::array<TLineShape, 14> shapes = {{
        {0, false, {}},                 // None
        {1, false, {}},                 // Thin
        {2, false, {}},                 // Medium
        {1, false, {3, 1}},             // Dashed
        {1, false, {1, 2}},             // Dotted
        {3, false, {}},                 // Thick
        {1, true, {}},                  // Double
        {1, false, {1, 1}},             // Hair
        {2, false, {5, 2}},             // MediumDashed
        {1, false, {5, 2, 2, 2}},       // DashDot
        {2, false, {5, 2, 2, 2}},       // MediumDashDot
        {1, false, {5, 2, 2, 2, 2, 2}}, // DashDotDot
        {2, false, {5, 2, 2, 2, 2, 2}}, // MediumDashDotDot
        {2, false, {5, 1, 3, 1}},       // SlantedDashDot
    }};
    const auto index = static_cast<size_t>(style);
    return shapes[index < shapes.size() ? index : 1];
}

// Draws one cell edge: a vertical line at x = pos from y = from to y = to (inclusive), or a
// horizontal one at y = pos from x = from to x = to. A line is centred on the gridline pixel
// pos; an inward line (the outer edge of the first column or row, which has no gridline pixel
// before it) starts at pos.
void DrawEdge(QPainter& painter, bool vertical, int pos, bool inward, int from, int to,
              TBorderStyle style, const QColor& color) {
    const TLineShape& shape = ShapeOf(style);
    if (shape.Thickness == 0)
        return;
    // Bands across the line: a double line is two thin lines with a pixel between them.
    const int first = inward ? pos : shape.Double ? pos - 1 : pos - shape.Thickness / 2;
    std::array<std::pair<int, int>, 2> bands{};
    int bandCount = 1;
    if (shape.Double) {
        bands = {{{first, 1}, {first + 2, 1}}};
        bandCount = 2;
    } else {
        bands[0] = {first, shape.Thickness};
    }
    if (shape.Thickness > 1 || shape.Double) {
        // Thick lines reach over the corner so that the edges of a frame join.
        --from;
        ++to;
    }
    auto fill = [&](int along, int length) {
        for (int b = 0; b < bandCount; ++b) {
            const auto [start, width] = bands[b];
            if (vertical)
                painter.fillRect(QRect(start, along, width, length), color);
            else
                painter.fillRect(QRect(along, start, length, width), color);
        }
    };
    const int length = to - from + 1;
    if (shape.Pattern.empty()) {
        fill(from, length);
        return;
    }
    size_t step = 0;
    for (int at = from; at <= to; step = (step + 1) % shape.Pattern.size()) {
        const int run = std::min(shape.Pattern[step], to - at + 1);
        if (step % 2 == 0)
            fill(at, run);
        at += run;
    }
}

Qt::Alignment HorizontalOf(THorzAlign align, TValueKind kind) {
    switch (align) {
    case THorzAlign::Center:
    case THorzAlign::CenterAcross:
        return Qt::AlignHCenter;
    case THorzAlign::Right:
        return Qt::AlignRight;
    case THorzAlign::Left:
    case THorzAlign::Fill:
    case THorzAlign::Justify:
        return Qt::AlignLeft;
    case THorzAlign::General:
        break;
    }
    // General: numbers to the right, logical and error values centred, texts to the left.
    if (kind == TValueKind::Number)
        return Qt::AlignRight;
    if (kind == TValueKind::Boolean || kind == TValueKind::Error)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

Qt::Alignment VerticalOf(TVertAlign align) {
    switch (align) {
    case TVertAlign::Top:
    case TVertAlign::Justify:
        return Qt::AlignTop;
    case TVertAlign::Center:
        return Qt::AlignVCenter;
    case TVertAlign::Bottom:
        break;
    }
    return Qt::AlignBottom;
}

} // namespace

QString CellFontFamily(const QString& name) {
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(name);
    if (it != resolved.constEnd())
        return *it;
    // The font database lists families under their names in the user's language, so the
    // Chinese families are looked for under both of their names.
    static const char* const ChineseFamilies[] = {"WenQuanYi Micro Hei", "文泉驿微米黑",
                                                  "WenQuanYi Zen Hei", "文泉驿正黑"};
    const QStringList installed = QFontDatabase::families();
    QString family = name;
    if (!installed.contains(name, Qt::CaseInsensitive) && !QFontInfo(QFont(name)).exactMatch())
        for (const char* candidate : ChineseFamilies)
            if (installed.contains(QString::fromUtf8(candidate))) {
                family = QString::fromUtf8(candidate);
                break;
            }
    resolved.insert(name, family);
    return family;
}

QColor PaletteQColor(const TWorkbook& book, uint8_t index, const QColor& automatic) {
    uint32_t rgb = 0;
    return book.PaletteColor(index, rgb) ? QColor::fromRgb(static_cast<QRgb>(rgb)) : automatic;
}

QColor PaletteQColor(uint8_t index, const QColor& automatic) {
    uint32_t rgb = 0;
    return PaletteColor(index, rgb) ? QColor::fromRgb(static_cast<QRgb>(rgb)) : automatic;
}

void DrawCheckBox(QPainter& painter, const QRect& cell, bool checked, bool readOnly) {
    constexpr int Box = 12;
    if (cell.width() < Box || cell.height() < Box)
        return;
    painter.save();
    const QRect box(cell.left() + (cell.width() - Box) / 2, cell.top() + (cell.height() - Box) / 2,
                    Box, Box);
    painter.fillRect(box, readOnly ? QColor(243, 243, 243) : QColor(Qt::white));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (checked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(0, 128, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF o = box.topLeft();
        painter.drawPolyline(
            QPolygonF{o + QPointF(2.5, 6), o + QPointF(5, 9), o + QPointF(9.5, 3)});
    }
    painter.restore();
}

// One thing to paint: a cell, or a merge as a whole.
struct TCellPainter::TItem {
    TRect Cells;
    TPixelRect Pixels;
    uint32_t StyleIndex = 0;
    TValueKind Kind = TValueKind::Empty;
    QString Text;
    QColor TextColor;
    std::unique_ptr<TCachedFont> OwnFont; // a font the hook changed
    const TCachedFont* Font = nullptr;
    bool Merged = false;
    QRgb Ground = 0;          // the colour of the cell's own pixels under its text
    bool PlainGround = false; // they are all of that colour: nothing but the fill painted them
};

namespace {

// Texts kept at the least (a page printed, a small window), and how many screens of the cells
// shown are kept: the screen itself, its neighbours when scrolling by a screen, and the "#"
// rows of numbers too wide for their cells.
constexpr qsizetype MinKeptTexts = 4096;
constexpr qsizetype KeptScreens = 3;

// Pixels around a text's box read back with it: ink reaching past the box (antialiasing,
// overhanging glyphs) must lie inside what is copied.
constexpr int InkMargin = 2;

// A position split into whole device pixels and the fraction in the 1/64 pixel steps glyphs
// are placed in: texts at the same fraction look alike wherever they stand.
struct TPlace {
    QPoint Whole;
    int SubX = 0;
    int SubY = 0;
};

TPlace PlaceOf(const QPointF& at) {
    const double x = std::floor(at.x());
    const double y = std::floor(at.y());
    return {QPoint(static_cast<int>(x), static_cast<int>(y)),
            static_cast<int>(std::lround((at.x() - x) * 64)),
            static_cast<int>(std::lround((at.y() - y) * 64))};
}

// The pixels of an image's rectangle.
const QRgb* PixelsAt(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y)) + x;
}

// The pixels on a rectangle's outline, row by row.
std::vector<QRgb> OutlineOf(const QImage& image, const QRect& rect) {
    std::vector<QRgb> outline;
    outline.reserve(2 * (rect.width() + rect.height()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = PixelsAt(image, rect.left(), y);
        if (y == rect.top() || y == rect.bottom())
            outline.insert(outline.end(), line, line + rect.width());
        else
            outline.insert(outline.end(), {line[0], line[rect.width() - 1]});
    }
    return outline;
}

// The smallest rectangle inside a rectangle of an image that holds all its pixels of another
// colour than the ground; empty when there are none.
QRect ChangedPixels(const QImage& image, const QRect& rect, QRgb ground) {
    int left = rect.right() + 1, right = -1, top = rect.bottom() + 1, bottom = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = PixelsAt(image, 0, y);
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (line[x] != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TCellPainter::TCellPainter() : maxTexts_(MinKeptTexts) {}
TCellPainter::~TCellPainter() = default;

void TCellPainter::ClearFonts() {
    ForgetTexts();
    fonts_.clear();
    fontBook_ = nullptr;
}

void TCellPainter::KeepTextsFor(qsizetype visibleCells, qsizetype visiblePixels) {
    maxTexts_ = std::max(MinKeptTexts, KeptScreens * visibleCells);
    maxPixelBytes_ = visiblePixels * qsizetype{sizeof(QRgb)};
}

void TCellPainter::ForgetTexts() {
    texts_.clear();
    numberTexts_.clear();
    pixelBytes_ = 0;
}

size_t TCellPainter::TNumberFormatHash::operator()(const TNumberFormat& key) const {
    return std::hash<uint64_t>()(key.Number) ^ (std::hash<std::string>()(key.FormatString) * 31) ^
           key.FormatIndex;
}

const QString& TCellPainter::NumberText(double number, const TStyle& style) {
    TNumberFormat key{std::bit_cast<uint64_t>(number), style.FormatIndex, style.FormatString};
    auto it = numberTexts_.find(key);
    if (it != numberTexts_.end())
        return it->second;
    if (static_cast<qsizetype>(numberTexts_.size()) >= maxTexts_)
        numberTexts_.clear();
    QString text = QString::fromStdString(
        FormatValue(TCellValue::FromNumber(number), style.FormatIndex, style.FormatString));
    return numberTexts_.emplace(std::move(key), std::move(text)).first->second;
}

void TCellPainter::ForgetPixels() {
    for (TLaidOutText& laidOut : texts_)
        laidOut.Pixels.clear();
    pixelBytes_ = 0;
}

TCellPainter::TLaidOutText& TCellPainter::LaidOut(const TCachedFont& font, const QString& text) {
    const auto key = qMakePair(&font, text);
    auto it = texts_.find(key);
    if (it != texts_.end())
        return *it;
    if (texts_.size() >= maxTexts_)
        ForgetTexts();
    TLaidOutText laidOut;
    laidOut.Text.setText(text);
    laidOut.Width = font.Metrics.horizontalAdvance(text);
    laidOut.Text.setTextFormat(Qt::PlainText);
    laidOut.Text.prepare(QTransform(), font.Font);
    return *texts_.insert(key, laidOut);
}

std::optional<TCellPainter::TCopyTarget>
TCellPainter::CopyTargetOf(QPainter& painter, const TCellPaintOptions& options) {
    if (!options.CopyTexts || options.BeforePaintCell || !painter.device())
        return std::nullopt;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    const auto* device = static_cast<const QImage*>(engine->paintDevice());
    if (device->format() != QImage::Format_RGB32 &&
        device->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform toDevice = painter.deviceTransform();
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0 || toDevice.type() > QTransform::TxTranslate ||
        toDevice.dx() != std::floor(toDevice.dx()) || toDevice.dy() != std::floor(toDevice.dy()))
        return std::nullopt;
    // Glyphs are drawn alike only on devices alike: the kind of device the painter was
    // opened on picks the glyph format.
    const uint64_t deviceKind =
        (uint64_t{static_cast<uint32_t>(device->format())} << 40) |
        (uint64_t{static_cast<uint32_t>(painter.device()->devType())} << 24) |
        static_cast<uint64_t>(painter.renderHints());
    if (deviceKind != pixelDevice_) {
        ForgetPixels();
        pixelDevice_ = deviceKind;
    }
    TCopyTarget target;
    target.Device = device;
    target.Shift = QPoint(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    target.Reach = QRegion(device->rect());
    if (!engine->systemClip().isEmpty())
        target.Reach &= engine->systemClip();
    if (painter.hasClipping())
        target.Reach &= toDevice.map(painter.clipRegion());
    return target;
}

bool TCellPainter::CopyKept(QPainter& painter, const TLaidOutText& laidOut, const QPointF& topLeft,
                            const QRect& ground, QRgb color, QRgb groundColor) const {
    const TPlace place = PlaceOf(topLeft);
    for (const TTextPixels& pixels : laidOut.Pixels) {
        if (pixels.Color != color || pixels.Ground != groundColor || pixels.SubX != place.SubX ||
            pixels.SubY != place.SubY)
            continue;
        const QRect at(place.Whole + pixels.Offset, pixels.Image.size());
        if (!ground.contains(at))
            continue; // read in a wider cell
        painter.drawImage(at.topLeft(), pixels.Image);
        return true;
    }
    return false;
}

std::optional<TCellPainter::TReading>
TCellPainter::ReadBefore(TLaidOutText& laidOut, const TCachedFont& font, const QString& text,
                         const QPointF& topLeft, const QRect& ground, QRgb groundColor) const {
    const QFontMetricsF& metrics = font.Metrics;
    const QRect slot = QRectF(topLeft, QSizeF(laidOut.Width, metrics.ascent() + metrics.descent()))
                           .toAlignedRect()
                           .adjusted(-InkMargin, -InkMargin, InkMargin, InkMargin) &
                       ground;
    const QRect ring = slot.adjusted(-1, -1, 1, 1);
    TReading reading;
    reading.Ring = ring.translated(target_->Shift);
    if (!QRegion(reading.Ring).subtracted(target_->Reach).isEmpty())
        return std::nullopt;
    // The glyphs' outlines, with a pixel for antialiasing, lie inside the ring: ink beyond
    // it would go unseen by the comparison of the ring before and after.
    if (!laidOut.Ink)
        laidOut.Ink = metrics.tightBoundingRect(text);
    const QRect ink = laidOut.Ink->translated(topLeft.x(), topLeft.y() + metrics.ascent())
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1);
    const QRect inside = reading.Ring.adjusted(1, 1, -1, -1);
    if (!ring.contains(ink) || !ChangedPixels(*target_->Device, inside, groundColor).isEmpty())
        return std::nullopt;
    reading.Outline = OutlineOf(*target_->Device, reading.Ring);
    return reading;
}

void TCellPainter::ReadAfter(TLaidOutText& laidOut, const TReading& reading, const QPointF& topLeft,
                             QRgb color, QRgb groundColor) {
    const QImage& device = *target_->Device;
    const QRect changed = ChangedPixels(device, reading.Ring.adjusted(1, 1, -1, -1), groundColor);
    // A text that reached past its slot, or shows nothing, is drawn every time.
    if (OutlineOf(device, reading.Ring) != reading.Outline || changed.isEmpty()) {
        laidOut.Copyable = false;
        return;
    }
    QImage image = device.copy(changed);
    if (pixelBytes_ + image.sizeInBytes() > maxPixelBytes_) {
        ForgetPixels();
        if (image.sizeInBytes() > maxPixelBytes_)
            return;
    }
    pixelBytes_ += image.sizeInBytes();
    const TPlace place = PlaceOf(topLeft);
    laidOut.Pixels.push_back({color, groundColor, place.SubX, place.SubY,
                              changed.topLeft() - target_->Shift - place.Whole, std::move(image)});
}

void TCellPainter::DrawKept(QPainter& painter, const TCachedFont& font, const QString& text,
                            const QPointF& topLeft, const TItem& item) {
    TLaidOutText& laidOut = LaidOut(font, text);
    if (!target_ || !item.PlainGround) {
        painter.drawStaticText(topLeft, laidOut.Text);
        return;
    }
    // The cell's own pixels: its last column and row belong to the gridlines.
    const TPixelRect& px = item.Pixels;
    const QRect ground(px.Left, px.Top, px.Width() - 1, px.Height() - 1);
    const QRgb color = item.TextColor.rgba();
    if (CopyKept(painter, laidOut, topLeft, ground, color, item.Ground))
        return;
    // A text is read back the second time it is drawn: what shows once only, as when
    // scrolling on, costs no more than before.
    const std::optional<TReading> reading =
        laidOut.Copyable && laidOut.Seen
            ? ReadBefore(laidOut, font, text, topLeft, ground, item.Ground)
            : std::nullopt;
    laidOut.Seen = true;
    painter.drawStaticText(topLeft, laidOut.Text);
    if (reading)
        ReadAfter(laidOut, *reading, topLeft, color, item.Ground);
}

const TCellPainter::TCachedFont& TCellPainter::FontEntry(const TWorkbook& book, uint32_t styleIndex,
                                                         int zoomPercent) {
    if (fontBook_ != &book || fontZoom_ != zoomPercent) {
        ForgetTexts();
        fonts_.clear();
        fontBook_ = &book;
        fontZoom_ = zoomPercent;
    }
    if (styleIndex >= fonts_.size())
        fonts_.resize(styleIndex + 1);
    auto& entry = fonts_[styleIndex];
    if (!entry) {
        const TStyle& style = book.Styles().At(styleIndex);
        const std::string& family =
            style.FontName.empty() ? book.DefaultFontName() : style.FontName;
        const int twips = style.FontHeight ? style.FontHeight : book.DefaultFontHeight();
        QFont font(CellFontFamily(QString::fromStdString(family)));
        font.setPixelSize(std::max(1, TSheetGeometry::TwipsToPixels(twips, zoomPercent)));
        font.setBold(style.Bold);
        font.setItalic(style.Italic);
        font.setUnderline(style.Underline);
        font.setStrikeOut(style.StrikeOut);
        entry = std::make_unique<TCachedFont>(font);
    }
    return *entry;
}

const QFont& TCellPainter::FontOf(const TWorkbook& book, uint32_t styleIndex, int zoomPercent) {
    return FontEntry(book, styleIndex, zoomPercent).Font;
}

void TCellPainter::Paint(QPainter& painter, const TSheet& sheet, const TSheetGeometry& geometry,
                         const TRect& cells, const TCellPaintOptions& options) {
    const TWorkbook& book = sheet.Book();
    const int zoom = geometry.Zoom();

    // Merges that reach into the rectangle, and which of its cells they cover.
    std::vector<TRect> merges;
    for (const TRect& merge : sheet.Merges())
        if (merge.Intersects(cells))
            merges.push_back(merge);
    const int width = cells.Width();
    std::vector<uint8_t> covered(static_cast<size_t>(width) * cells.Height(), 0);
    auto slot = [&](int col, int row) -> uint8_t& {
        return covered[static_cast<size_t>(row - cells.Top) * width + (col - cells.Left)];
    };
    for (const TRect& merge : merges)
        for (int r = std::max(merge.Top, cells.Top); r <= std::min(merge.Bottom, cells.Bottom); ++r)
            for (int c = std::max(merge.Left, cells.Left); c <= std::min(merge.Right, cells.Right);
                 ++c)
                slot(c, r) = 1;

    const TPixelRect area = geometry.RangeRect(cells);
    if (options.Gridlines) {
        for (int c = cells.Left; c <= cells.Right; ++c)
            if (geometry.ColumnWidth(c) > 0)
                painter.fillRect(QRect(geometry.ColumnLeft(c + 1) - 1, area.Top, 1, area.Height()),
                                 options.GridColor);
        for (int r = cells.Top; r <= cells.Bottom; ++r)
            if (geometry.RowHeight(r) > 0)
                painter.fillRect(QRect(area.Left, geometry.RowTop(r + 1) - 1, area.Width(), 1),
                                 options.GridColor);
    }

    // The cells and merges to paint, each with its fill already drawn.
    std::vector<TItem> items;
    auto addItem = [&](const TRect& range, bool merged) {
        const TPixelRect pixels = geometry.RangeRect(range);
        if (pixels.Empty())
            return;
        const detail::TCellData* data = sheet.FindCell(range.Left, range.Top);
        const uint32_t styleIndex = sheet.StyleIndex(range.Left, range.Top);
        if (!data && styleIndex == 0 && !merged && !options.BeforePaintCell)
            return;
        const TStyle& style = book.Styles().At(styleIndex);
        TItem item;
        item.Cells = range;
        item.Pixels = pixels;
        item.StyleIndex = styleIndex;
        item.Merged = merged;
        item.Font = &FontEntry(book, styleIndex, zoom);
        item.TextColor = PaletteQColor(book, style.FontColor, Qt::black);
        if (data && !data->IsBlank()) {
            item.Kind = data->Kind;
            item.Text = data->Kind == TValueKind::Number
                            ? NumberText(data->Number, style)
                            : QString::fromStdString(sheet.DisplayText(range.Left, range.Top));
        }
        const bool ownFill = style.BackgroundColor != AutomaticColor;
        QColor fill = PaletteQColor(book, style.BackgroundColor, options.CellBackground);
        bool handled = false;
        if (options.BeforePaintCell) {
            TCellPaint cell;
            cell.Sheet = sheet.Index();
            cell.Col = range.Left;
            cell.Row = range.Top;
            cell.Rect = ToQRect(pixels);
            cell.Painter = &painter;
            cell.Background = fill;
            cell.TextColor = item.TextColor;
            cell.Font = item.Font->Font;
            cell.Text = item.Text;
            painter.save();
            options.BeforePaintCell(cell);
            painter.restore();
            handled = cell.Handled;
            fill = cell.Background;
            item.TextColor = cell.TextColor;
            item.Text = handled ? QString() : cell.Text;
            if (cell.Font != item.Font->Font) {
                item.OwnFont = std::make_unique<TCachedFont>(cell.Font);
                item.Font = item.OwnFont.get();
            }
        }
        item.Ground = fill.rgba();
        item.PlainGround = !handled && fill.alpha() == 255;
        if (handled) {
            // The hook painted the cell.
        } else if (ownFill || fill != options.CellBackground) {
            // A fill of its own hides the gridlines around the cell.
            painter.fillRect(
                QRect(pixels.Left - 1, pixels.Top - 1, pixels.Width() + 1, pixels.Height() + 1),
                fill);
        } else if (merged) {
            // A merge hides the gridlines inside it and keeps its outline.
            painter.fillRect(
                QRect(pixels.Left, pixels.Top, pixels.Width() - 1, pixels.Height() - 1), fill);
        }
        if (!item.Text.isEmpty())
            items.push_back(std::move(item));
    };
    for (const TRect& merge : merges)
        addItem(merge, true);
    for (int r = cells.Top; r <= cells.Bottom; ++r) {
        if (geometry.RowHeight(r) == 0)
            continue;
        for (int c = cells.Left; c <= cells.Right; ++c)
            if (!slot(c, r) && geometry.ColumnWidth(c) > 0)
                addItem({c, r, c, r}, false);
    }

    target_ = CopyTargetOf(painter, options);
    for (const TItem& item : items)
        PaintText(painter, sheet, geometry, item, cells);
    target_.reset();
    PaintBorders(painter, sheet, geometry, cells, merges);
}

void TCellPainter::PaintText(QPainter& painter, const TSheet& sheet, const TSheetGeometry& geometry,
                             const TItem& item, const TRect& cells) {
    const TStyle& style = sheet.Book().Styles().At(item.StyleIndex);
    const QFontMetricsF& metrics = item.Font->Metrics;
    const TPixelRect& px = item.Pixels;
    const int zoom = geometry.Zoom();
    const int pad = std::max(1, static_cast<int>(std::lround(2.0 * zoom / 100)));
    const int indent = static_cast<int>(std::lround(style.Indent * 9.0 * zoom / 100));
    const Qt::Alignment horizontal = HorizontalOf(style.HAlign, item.Kind);
    const Qt::Alignment vertical = VerticalOf(style.VAlign);
    painter.setFont(item.Font->Font);
    painter.setPen(item.TextColor);

    // The last pixel column and row of a cell belong to its gridlines.
    const QRectF inner(px.Left + pad + (horizontal == Qt::AlignLeft ? indent : 0), px.Top,
                       px.Width() - 1 - 2 * pad - indent, px.Height() - 1);
    const bool wrap = style.WrapText || style.HAlign == THorzAlign::Justify ||
                      item.Text.contains(QLatin1Char('\n'));
    if (wrap) {
        painter.save();
        painter.setClipRect(QRect(px.Left, px.Top, px.Width(), px.Height()), Qt::IntersectClip);
        // Lines taller than the cell start at its top whatever the alignment: the first
        // lines stay whole and what does not fit is cut at the bottom only.
        int flags = static_cast<int>(horizontal | vertical) | Qt::TextWordWrap;
        if (painter.boundingRect(inner, flags, item.Text).height() > inner.height())
            flags = static_cast<int>(horizontal | Qt::AlignTop) | Qt::TextWordWrap;
        painter.drawText(inner, flags, item.Text);
        painter.restore();
        return;
    }

    // A font a hook made lives for this paint only: its texts are not kept.
    const bool keep = !item.OwnFont;
    auto width = [&](const QString& text) {
        return keep ? LaidOut(*item.Font, text).Width : metrics.horizontalAdvance(text);
    };
    QString text = item.Text;
    qreal textWidth = width(text);
    if (item.Kind == TValueKind::Number && textWidth > inner.width()) {
        // A number never shows cut: it gives way to a row of "#" as wide as the cell.
        const qreal hash = metrics.horizontalAdvance(QLatin1Char('#'));
        text = QString(std::max(1, static_cast<int>(inner.width() / std::max(hash, 1.0))),
                       QLatin1Char('#'));
        textWidth = width(text);
    }
    auto draw = [&](qreal x, qreal baseline) {
        if (keep)
            DrawKept(painter, *item.Font, text, QPointF(x, baseline - metrics.ascent()), item);
        else
            painter.drawText(QPointF(x, baseline), text);
    };
    qreal x = inner.left();
    if (horizontal == Qt::AlignRight)
        x = inner.right() - textWidth;
    else if (horizontal == Qt::AlignHCenter)
        x = px.Left + (px.Width() - textWidth) / 2;
    const qreal height = metrics.ascent() + metrics.descent();
    qreal baseline = px.Bottom - 1 - pad - metrics.descent();
    if (vertical == Qt::AlignTop)
        baseline = px.Top + pad + metrics.ascent();
    else if (vertical == Qt::AlignVCenter)
        baseline = px.Top + (px.Height() - 1 - height) / 2 + metrics.ascent();

    // Text too wide for its cell runs on over empty neighbours of the same row.
    int spanLeft = px.Left;
    int spanRight = px.Right;
    if (!item.Merged) {
        const int row = item.Cells.Top;
        auto free = [&](int col) {
            return col >= 0 && col < MaxColumns && sheet.IsEmpty(col, row) &&
                   !sheet.IsMerged(col, row);
        };
        for (int col = item.Cells.Right + 1; x + textWidth > spanRight && free(col) &&
                                             col <= std::max(cells.Right, item.Cells.Right) + 32;
             ++col)
            spanRight = geometry.ColumnLeft(col + 1);
        for (int col = item.Cells.Left - 1;
             x < spanLeft && free(col) && col >= std::min(cells.Left, item.Cells.Left) - 32; --col)
            spanLeft = geometry.ColumnLeft(col);
    }
    const bool fits = x >= spanLeft && x + textWidth <= spanRight &&
                      baseline - metrics.ascent() >= px.Top &&
                      baseline + metrics.descent() <= px.Bottom;
    if (fits) {
        draw(x, baseline);
        return;
    }
    painter.save();
    painter.setClipRect(QRect(spanLeft, px.Top, spanRight - spanLeft - 1, px.Height() - 1),
                        Qt::IntersectClip);
    draw(x, baseline);
    painter.restore();
}

void TCellPainter::PaintBorders(QPainter& painter, const TSheet& sheet,
                                const TSheetGeometry& geometry, const TRect& cells,
                                const std::vector<TRect>& merges) {
    const TStyleTable& styles = sheet.Book().Styles();
    auto mergeAt = [&](int col, int row) -> const TRect* {
        for (const TRect& merge : merges)
            if (merge.Contains(col, row))
                return &merge;
        return nullptr;
    };
    for (int r = cells.Top; r <= cells.Bottom; ++r) {
        if (geometry.RowHeight(r) == 0)
            continue;
        const int top = geometry.RowTop(r) - 1;
        const int bottom = geometry.RowTop(r + 1) - 1;
        for (int c = cells.Left; c <= cells.Right; ++c) {
            if (geometry.ColumnWidth(c) == 0)
                continue;
            const uint32_t index = sheet.StyleIndex(c, r);
            if (index == 0)
                continue;
            const TStyle& style = styles.At(index);
            if (style.Left.Style == TBorderStyle::None && style.Right.Style == TBorderStyle::None &&
                style.Top.Style == TBorderStyle::None && style.Bottom.Style == TBorderStyle::None)
                continue;
            // Inside a merge only the edges on its outline show.
            const TRect* merge = merges.empty() ? nullptr : mergeAt(c, r);
            const int left = geometry.ColumnLeft(c) - 1;
            const int right = geometry.ColumnLeft(c + 1) - 1;
            auto edge = [&](const TBorder& border, bool vertical, int pos, bool inward, int from,
                            int to) {
                if (border.Style != TBorderStyle::None)
                    DrawEdge(painter, vertical, pos, inward, from, to, border.Style,
                             PaletteQColor(sheet.Book(), border.Color, Qt::black));
            };
            // An edge the neighbour before draws alike as its own is drawn once.
            auto drawnBefore = [&](const TBorder& border, int col, int row, bool vertical) {
                if (col < cells.Left || row < cells.Top || (merge && merge->Contains(col, row)))
                    return false;
                const TStyle& other = styles.At(sheet.StyleIndex(col, row));
                return (vertical ? other.Right : other.Bottom) == border;
            };
            if ((!merge || c == merge->Left) && !drawnBefore(style.Left, c - 1, r, true))
                edge(style.Left, true, std::max(left, 0), left < 0, top, bottom);
            if (!merge || c == merge->Right)
                edge(style.Right, true, right, false, top, bottom);
            if ((!merge || r == merge->Top) && !drawnBefore(style.Top, c, r - 1, false))
                edge(style.Top, false, std::max(top, 0), top < 0, left, right);
            if (!merge || r == merge->Bottom)
                edge(style.Bottom, false, bottom, false, left, right);
        }
    }
}

} // namespace vexa::sheet
