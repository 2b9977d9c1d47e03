// What the cell painter draws, compared pixel by pixel with committed reference images: every
// border line style, palette fills, gridlines and a merge (compared closely, since they do not
// depend on fonts), and the same cells with texts in their alignments and formats (compared
// loosely: glyphs differ a little between font builds). Set VEXA_UPDATE_REFERENCES=1 to
// rewrite the references after an intended change, and look at them before committing.
#include "platform/sheetview/CellPainter.h"
#include "testsupport/Screens.h"

#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

const QString kReferenceDir = QStringLiteral(VEXA_TEST_DATA_DIR);

// Ten columns of 63 pixels and ten rows of 24: the thirteen line styles round cells in every
// other column of rows 2, 4 and 6, eight palette fills in row 8, and a filled, framed merge
// over A9:C10.
void BuildSwatches(TWorkbook& book, bool withTexts) {
    book.SetDefaultFont("WenQuanYi Micro Hei", 180);
    TSheet& s = book.AddSheet("样式");
    for (int c = 0; c < 10; ++c)
        s.SetColumnWidth(c, 9 * 256);
    for (int r = 0; r < 10; ++r)
        s.SetRowHeight(r, 360);
    for (int style = 1; style <= 13; ++style) {
        const int col = 2 * ((style - 1) % 5);
        const int row = 1 + 2 * ((style - 1) / 5);
        s.ChangeStyle({col, row, col, row}, [&](TStyle& st) {
            const TBorder line{static_cast<TBorderStyle>(style),
                               style == 2 ? uint8_t{4} : AutomaticColor};
            st.Left = st.Top = st.Right = st.Bottom = line;
        });
    }
    for (int c = 0; c < 8; ++c)
        s.SetBackgroundColor(c, 7, static_cast<uint8_t>(c + 2));
    s.Merge({0, 8, 2, 9});
    s.ChangeStyle({0, 8, 2, 9}, [](TStyle& st) {
        st.BackgroundColor = 35;
        st.Left = st.Top = st.Right = st.Bottom = TBorder{TBorderStyle::Medium, AutomaticColor};
        st.HAlign = THorzAlign::Center;
        st.VAlign = TVertAlign::Center;
    });
    if (!withTexts)
        return;
    s.SetString(0, 0, "左对齐");
    s.SetString(1, 0, "居中");
    s.ChangeStyle({1, 0, 1, 0}, [](TStyle& st) { st.HAlign = THorzAlign::Center; });
    s.SetString(2, 0, "右对齐");
    s.ChangeStyle({2, 0, 2, 0}, [](TStyle& st) { st.HAlign = THorzAlign::Right; });
    s.SetNumber(3, 0, 1234.5);
    s.SetFormatIndex(3, 0, 4);
    s.SetNumber(4, 0, 123456789.25); // too wide: "#" marks
    s.SetFormatIndex(4, 0, 4);
    s.SetString(5, 0, "超出本格的文字延伸到右边的空格");
    s.SetString(1, 1, "粗体");
    s.ChangeStyle({1, 1, 1, 1}, [](TStyle& st) {
        st.Bold = true;
        st.VAlign = TVertAlign::Top;
    });
    s.SetString(3, 1, "斜体下划线");
    s.ChangeStyle({3, 1, 3, 1}, [](TStyle& st) {
        st.Italic = true;
        st.Underline = true;
        st.FontColor = 2; // red
    });
    s.SetString(5, 3, "自动换行的较长文字");
    s.ChangeStyle({5, 3, 5, 3}, [](TStyle& st) { st.WrapText = true; });
    s.SetText(7, 3, "TRUE");
    s.SetString(0, 8, "合并单元格居中");
}

// Paints the cells into an image of their size on white, through a painter of the caller's
// choice with the caller's options.
QImage Render(const TWorkbook& book, TCellPainter& cellPainter, const TCellPaintOptions& options,
              const TRect& cells = {0, 0, 9, 9}) {
    const TSheet& sheet = book.GetSheet(0);
    TSheetGeometry geometry;
    geometry.Build(sheet, 100);
    const TPixelRect size = geometry.RangeRect(cells);
    QImage image(size.Width(), size.Height(), QImage::Format_RGB32);
    image.fill(options.CellBackground);
    QPainter painter(&image);
    cellPainter.Paint(painter, sheet, geometry, cells, options);
    return image;
}

QImage Render(const TWorkbook& book, const TRect& cells = {0, 0, 9, 9}) {
    TCellPainter cellPainter;
    return Render(book, cellPainter, TCellPaintOptions{}, cells);
}

// The share of pixels whose colour differs by more than a tolerance in some channel.
double DifferingShare(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size())
        return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance ||
                std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance)
                ++differing;
        }
    return static_cast<double>(differing) / (a.width() * a.height());
}

void CompareWithReference(const QImage& image, const QString& name, int tolerance, double share) {
    image.save(vexa::testsupport::ScreensDir() + QStringLiteral("/") + name);
    const QString reference = kReferenceDir + QStringLiteral("/") + name;
    if (qEnvironmentVariableIsSet("VEXA_UPDATE_REFERENCES")) {
        ASSERT_TRUE(image.save(reference));
    }
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << "missing reference " << reference.toStdString();
    EXPECT_LE(DifferingShare(image, expected.convertToFormat(QImage::Format_RGB32), tolerance),
              share)
        << name.toStdString() << " no longer looks like its reference; see build/screens";
}

TEST(CellRendering, LinesFillsAndMergesMatchTheReferenceClosely) {
    TWorkbook book;
    BuildSwatches(book, false);
    CompareWithReference(Render(book), QStringLiteral("cells-lines.png"), 8, 0.0001);
}

TEST(CellRendering, TextsMatchTheReferenceLoosely) {
    TWorkbook book;
    BuildSwatches(book, true);
    CompareWithReference(Render(book), QStringLiteral("cells-texts.png"), 96, 0.02);
}

TEST(CellRendering, AReferenceCatchesAMissingLine) {
    // The close comparison is strict enough to see one thin border gone.
    TWorkbook book;
    BuildSwatches(book, false);
    const QImage before = Render(book);
    book.GetSheet(0).ChangeStyle({0, 1, 0, 1}, [](TStyle& st) { st.Bottom = TBorder{}; });
    EXPECT_GT(DifferingShare(before, Render(book), 8), 0.0001);
}

TEST(CellRendering, WrappedTextTallerThanItsRowStartsAtTheTop) {
    // The same wrapped cell bottom-aligned and top-aligned: in a row too short for its lines
    // both show the first lines whole; in a row tall enough the alignment holds.
    auto render = [](int rowTwips, TVertAlign align) {
        TWorkbook book;
        book.SetDefaultFont("WenQuanYi Micro Hei", 180);
        TSheet& s = book.AddSheet("换行");
        s.SetColumnWidth(0, 9 * 256);
        s.SetRowHeight(0, rowTwips);
        s.SetString(0, 0, "自动换行的较长文字");
        s.ChangeStyle({0, 0, 0, 0}, [&](TStyle& st) {
            st.WrapText = true;
            st.VAlign = align;
        });
        return Render(book, {0, 0, 0, 0});
    };
    EXPECT_TRUE(render(360, TVertAlign::Bottom) == render(360, TVertAlign::Top));
    EXPECT_TRUE(render(360, TVertAlign::Center) == render(360, TVertAlign::Top));
    EXPECT_FALSE(render(1600, TVertAlign::Bottom) == render(1600, TVertAlign::Top));
}

TEST(CellRendering, CopiedTextsLookAsDrawnOnes) {
    // Texts in every alignment, bold, italic, underlined, red, on fills, in a merge, too wide
    // and running on: painted again from the pixels kept, at another place and on another
    // ground, they leave exactly what drawing their glyphs leaves.
    TWorkbook book;
    BuildSwatches(book, true);
    TSheet& s = book.GetSheet(0);
    s.SetString(7, 7, "左对齐"); // the same text on a fill
    s.SetNumber(6, 5, 1234.5);   // the same number elsewhere
    s.SetFormatIndex(6, 5, 4);
    for (const QColor& ground : {QColor(Qt::white), QColor(235, 240, 249)}) {
        TCellPaintOptions copying;
        copying.CopyTexts = true;
        copying.CellBackground = ground;
        TCellPaintOptions drawing = copying;
        drawing.CopyTexts = false;
        TCellPainter cellPainter;
        cellPainter.KeepTextsFor(100, 640 * 240);
        const QImage drawn = Render(book, cellPainter, drawing);
        // Texts are read back when drawn a second time, and copied from then on.
        for (int paint = 1; paint <= 3; ++paint) {
            const QImage painted = Render(book, cellPainter, copying);
            EXPECT_TRUE(painted == drawn) << "paint " << paint << "; see build/screens";
            if (painted != drawn) {
                drawn.save(vexa::testsupport::ScreensDir() + QStringLiteral("/cells-drawn.png"));
                painted.save(vexa::testsupport::ScreensDir() + QStringLiteral("/cells-copied.png"));
            }
        }
        EXPECT_GT(cellPainter.KeptTextPixelBytes(), 0) << "no text was kept as pixels";
        // What a page shows moved by a column and a row: every text at another place.
        EXPECT_TRUE(Render(book, cellPainter, copying, {1, 1, 9, 9}) ==
                    Render(book, cellPainter, drawing, {1, 1, 9, 9}));
    }
}

TEST(CellRendering, KeptTextPixelsStayWithinWhatIsShown) {
    TWorkbook book;
    BuildSwatches(book, true);
    TCellPaintOptions copying;
    copying.CopyTexts = true;
    TCellPainter cellPainter;
    const qsizetype shown = 60 * 24; // a cell's worth of pixels
    cellPainter.KeepTextsFor(100, shown);
    const QImage drawn = Render(book);
    for (int paint = 1; paint <= 4; ++paint) {
        EXPECT_TRUE(Render(book, cellPainter, copying) == drawn) << "paint " << paint;
        EXPECT_LE(cellPainter.KeptTextPixelBytes(), shown * 4);
    }
    EXPECT_GT(cellPainter.KeptTextPixelBytes(), 0);
}

TEST(CellRendering, FillsTextsAndBordersTakeTheWorkbooksOwnPalette) {
    // The book's own colours where the default palette has others: #E6E6E6 for #C0C0C0,
    // #FFF2CC for #FFFF99, and dark blue for the red of a border line.
    TWorkbook book;
    std::array<uint32_t, 56> palette = DefaultPalette;
    palette[14] = 0xE6E6E6;
    palette[35] = 0xFFF2CC;
    palette[2] = 0x1F3864;
    book.SetPalette(palette);
    TSheet& s = book.AddSheet("色板");
    s.SetBackgroundColor(0, 0, 14);
    s.SetBackgroundColor(1, 0, 35);
    s.ChangeStyle({2, 0, 2, 0}, [](TStyle& st) { st.Bottom = TBorder{TBorderStyle::Thick, 2}; });
    const QImage image = Render(book, {0, 0, 2, 0});
    TSheetGeometry geometry;
    geometry.Build(s, 100);
    auto centre = [&](int col) {
        const TPixelRect r = geometry.RangeRect({col, 0, col, 0});
        return image.pixelColor((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)
            .name()
            .toStdString();
    };
    EXPECT_EQ(centre(0), "#e6e6e6");
    EXPECT_EQ(centre(1), "#fff2cc");
    const TPixelRect lined = geometry.RangeRect({2, 0, 2, 0});
    EXPECT_EQ(
        image.pixelColor((lined.Left + lined.Right) / 2, lined.Bottom - 1).name().toStdString(),
        "#1f3864");
}

} // namespace
