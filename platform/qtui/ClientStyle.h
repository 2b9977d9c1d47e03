// The client's style: the platform's own, with scroll bars drawn once for each look they take
// and standard icons read once.
#pragma once

#include <QIcon>
#include <QProxyStyle>

#include <map>
#include <utility>

namespace vexa::qtui {

// Qt's raster painter hands a fill of many rows to its thread pool in pieces and waits for
// them, so a tall scroll bar costs dozens of hand-overs to other threads each time it is
// painted: when its window is shown, uncovered, enabled or disabled, far more often than it
// changes. The bar's picture is kept for as long as nothing that it shows changes (its
// position, range, state, palette, size) and copied to the screen. The base style paints the
// bar opaque from edge to edge, so the copy has the very pixels a direct paint has.
// The base style reads a standard icon's files (or looks it up in the icon theme) each time a
// tool bar, a menu, a message box or a file dialog asks for it; the icon is kept after the
// first time. Everything else is the base style's.
class TClientStyle : public QProxyStyle {
public:
    // Over the application's default style (Base nullptr) or Base (owned).
    explicit TClientStyle(QStyle* Base = nullptr);

    void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                            QPainter* Painter, const QWidget* Widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap Icon, const QStyleOption* Option = nullptr,
                       const QWidget* Widget = nullptr) const override;

private:
    // By icon and layout direction (arrows point the other way right to left).
    mutable std::map<std::pair<StandardPixmap, Qt::LayoutDirection>, QIcon> icons_;
};

} // namespace vexa::qtui
