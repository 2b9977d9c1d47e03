#include "platform/qtui/ClientStyle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <memory>

using vexa::qtui::TClientStyle;

namespace {

class TBar : public QScrollBar {
public:
    using QScrollBar::initStyleOption;
    using QScrollBar::QScrollBar;
};

// The bar as Style paints it into an image of pixel ratio Ratio with room around it, over a
// coloured background.
QImage Painted(TBar& Bar, const QStyle& Style, qreal Ratio) {
    QStyleOptionSlider option;
    Bar.initStyleOption(&option);
    option.subControls = QStyle::SC_All; // as the bar's paint event asks
    QImage image((Bar.size() + QSize(6, 10)) * Ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(Ratio);
    image.fill(QColor(231, 238, 247));
    QPainter painter(&image);
    painter.setClipRect(option.rect); // a widget paints inside its own rectangle
    Style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &Bar);
    return image;
}

} // namespace

TEST(ClientStyleTest, AKeptScrollBarPictureHasEveryPixelOfADirectPaint) {
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    TClientStyle kept(QStyleFactory::create(QStringLiteral("Fusion")));
    // Bars as thick as the style makes them.
    const int thickness = plain->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct TCase {
        Qt::Orientation orientation;
        int length;
        int value;
        bool enabled;
        qreal ratio;
    };
    const TCase cases[] = {
        {Qt::Vertical, 613, 0, true, 1},     // a sheet's bar, at the top
        {Qt::Vertical, 613, 517, true, 1},   // in the middle: a picture of its own
        {Qt::Vertical, 613, 1000, true, 1},  // at the end
        {Qt::Vertical, 250, 300, false, 1},  // disabled
        {Qt::Vertical, 401, 640, true, 2},   // a high-density screen
        {Qt::Vertical, 40, 10, true, 1},     // too short for its slider
        {Qt::Horizontal, 900, 450, true, 1}, // wide
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.length << " pixels, value " << c.value << (c.enabled ? "" : ", disabled")
                     << ", ratio " << c.ratio);
        TBar bar(c.orientation);
        bar.setRange(0, 1000);
        bar.setPageStep(120);
        bar.setValue(c.value);
        bar.setEnabled(c.enabled);
        bar.resize(c.orientation == Qt::Vertical ? QSize(thickness, c.length)
                                                 : QSize(c.length, thickness));
        const QImage want = Painted(bar, *plain, c.ratio);
        EXPECT_EQ(Painted(bar, kept, c.ratio), want) << "drawn";
        EXPECT_EQ(Painted(bar, kept, c.ratio), want) << "kept";
        bar.setValue(c.value / 2 + 1);
        EXPECT_EQ(Painted(bar, kept, c.ratio), Painted(bar, *plain, c.ratio)) << "moved";
    }
}

TEST(ClientStyleTest, StandardIconsAreTheBaseStylesReadOnce) {
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    TClientStyle kept(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap icon :
         {QStyle::SP_MessageBoxWarning, QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogToParent,
          QStyle::SP_ArrowBack, QStyle::SP_DirIcon}) {
        SCOPED_TRACE(icon);
        const QIcon first = kept.standardIcon(icon);
        EXPECT_EQ(first.pixmap(32).toImage(), plain->standardIcon(icon).pixmap(32).toImage());
        EXPECT_EQ(kept.standardIcon(icon).cacheKey(), first.cacheKey()) << "read once";
    }
    // Right to left, the back arrow is the base style's for that direction.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage back = kept.standardIcon(QStyle::SP_ArrowBack).pixmap(32).toImage();
    EXPECT_EQ(back, plain->standardIcon(QStyle::SP_ArrowBack).pixmap(32).toImage());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_NE(back, kept.standardIcon(QStyle::SP_ArrowBack).pixmap(32).toImage());
}
