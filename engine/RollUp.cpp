/*
 * Draws a captioned panel and folds it down to its caption bar or opens it again. Painting and hit
 * testing take their rectangles from the same geometry value, computed afresh from border, caption
 * height and current width, so the button is clicked where it is drawn. A plain left click on it
 * toggles the state through SetRolledUp, which stores the height and its limits before fixing the
 * height and restores them on opening. The layout margins are kept separately and must be updated
 * whenever border or caption height changes.
 */
#include "engine/RollUp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace vexa {

namespace {

// The system's dialog-frame height, the panel's default border.
constexpr int DialogFrameHeight = 3;
// The inactive-caption colour of the classic desktop scheme, which the caption bar uses.
const QColor InactiveCaption(0xBF, 0xCD, 0xDB);

// A rectangle between two corners, the second one outside it (as the panel's geometry is
// given).
QRect Between(int Left, int Top, int Right, int Bottom) {
    // QRect counts both corner points as inside, hence the - 1: from 0 to 10 gives the pixels 0 to
    // 9.
    return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1));
}

// A one-pixel 3-D frame: TopLeft colour on the top and left edges, BottomRight on the others.
void Frame3D(QPainter& Painter, const QRect& Rect, const QColor& TopLeft,
             const QColor& BottomRight) {
    Painter.setPen(TopLeft);
    Painter.drawLine(Rect.topLeft(), Rect.topRight());
    Painter.drawLine(Rect.topLeft(), Rect.bottomLeft());
    // Drawn second, so this colour also takes the bottom-left and top-right corner pixels, which
    // both pairs of lines share.
    Painter.setPen(BottomRight);
    Painter.drawLine(Rect.bottomLeft(), Rect.bottomRight());
    Painter.drawLine(Rect.topRight(), Rect.bottomRight());
}

// The button's glyph: a small triangle pointing down while rolled up (to unroll), up while
// rolled down.
void DrawGlyph(QPainter& Painter, const QRect& Inside, bool RolledUp, const QColor& Color) {
    // Half the shorter side, but at least 2. For 14 by 14 pixels the size is 7, so the base
    // reaches 3.5 to either side and lies 1.75 from the centre. A negative tip swaps base and
    // point, which turns the triangle upwards.
    const int size = std::max(2, std::min(Inside.width(), Inside.height()) / 2);
    const QPointF centre = QRectF(Inside).center();
    const double half = size / 2.0;
    const double tip = RolledUp ? half / 2 : -half / 2;
    const QPointF points[3] = {{centre.x() - half, centre.y() - tip},
                               {centre.x() + half, centre.y() - tip},
                               {centre.x(), centre.y() + tip}};
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Color);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.drawPolygon(points, 3);
    Painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

QRect TRollUpGeometry::CaptionBar() const {
    // With width 128, border 3 and caption height 20 the bar covers x 3 to 124 and y 3 to 22.
    return Between(BorderWidth, BorderWidth, Width - BorderWidth, CaptionHeight + BorderWidth);
}

QRect TRollUpGeometry::TextRect() const {
    const QRect inside = CaptionBar().adjusted(1, 1, -1, -1);
    // Leaves room for the button on the right: in the example above the text ends at x 102 and the
    // button starts at 107.
    return inside.adjusted(1, 1, -(CaptionHeight + 1), -1);
}

QRect TRollUpGeometry::ButtonRect() const {
    // Two pixels inside the bar, which makes a square of the caption height less 4, or 16 by 16
    // for a height of 20.
    return Between(Width - BorderWidth - CaptionHeight + 2, BorderWidth + 2,
                   Width - BorderWidth - 2, BorderWidth + CaptionHeight - 2);
}

TRollUp::TRollUp(QWidget* Parent)
    : QWidget(Parent), borderWidth_(DialogFrameHeight),
      captionHeight_(style()->pixelMetric(QStyle::PM_TitleBarHeight)) {
    resize(128, 128);
    UpdateMargins();
}

void TRollUp::SetBorderWidth(int Value) {
    borderWidth_ = Value;
    UpdateMargins();
    update();
}

void TRollUp::SetCaption(const QString& Value) {
    if (Value == caption_)
        return;
    caption_ = Value;
    setWindowTitle(Value);
    // Redraws just the bar, and at once, since repaint does not wait for the event loop as update
    // does.
    repaint(Geometry().CaptionBar());
}

void TRollUp::SetCaptionHeight(int Value) {
    captionHeight_ = Value;
    UpdateMargins();
    update();
}

void TRollUp::SetRolledUp(bool Value) {
    if (Value == rolledUp_)
        return;
    rolledUp_ = Value;
    // Direct children are enough, because Qt passes the disabled state on to their descendants.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(!Value);
    if (Value) {
        // Read before setFixedHeight, which overwrites both the minimum and the maximum.
        heightBeforeRollUp_ = height();
        minimumBeforeRollUp_ = minimumHeight();
        maximumBeforeRollUp_ = maximumHeight();
        setFixedHeight(Geometry().RolledUpHeight());
    } else {
        // The limits come back first, or the resize would be held to the fixed height. The width
        // is the present one, so a change made while rolled up remains.
        setMinimumHeight(minimumBeforeRollUp_);
        setMaximumHeight(maximumBeforeRollUp_);
        resize(width(), heightBeforeRollUp_);
    }
    update();
}

TRollUpGeometry TRollUp::Geometry() const {
    return {borderWidth_, captionHeight_, width()};
}

void TRollUp::UpdateMargins() {
    // Children laid out on the panel keep clear of the caption bar and the border.
    const int edge = borderWidth_ + 1;
    // With border 3 and caption height 20 the top margin is 25 and the others are 4; the bar ends
    // at row 22, so two rows stay free below it.
    setContentsMargins(edge, captionHeight_ + borderWidth_ + 2, edge, edge);
}

void TRollUp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colors = palette();
    const QColor face = colors.color(QPalette::Button);
    const QColor light = colors.color(QPalette::Light);
    const QColor shadow = colors.color(QPalette::Dark);
    painter.fillRect(rect(), face);
    Frame3D(painter, rect(), light, shadow);

    const TRollUpGeometry geometry = Geometry();
    const QRect bar = geometry.CaptionBar();
    painter.fillRect(bar, InactiveCaption);
    // The two colours change places against the outer frame, so the bar looks sunken while the
    // panel and the button look raised.
    Frame3D(painter, bar, shadow, light);

    painter.setFont(font());
    painter.setPen(colors.color(QPalette::WindowText));
    const QRect text = geometry.TextRect();
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(caption_, Qt::ElideRight, text.width()));

    const QRect button = geometry.ButtonRect();
    painter.fillRect(button, face);
    Frame3D(painter, button, light, shadow);
    DrawGlyph(painter, button.adjusted(1, 1, -1, -1), rolledUp_,
              colors.color(QPalette::ButtonText));
}

void TRollUp::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    // button() is the one just released and buttons() those still held, so a release with another
    // button or a modifier key down does nothing.
    if (Event->button() != Qt::LeftButton || !isVisible() || Event->modifiers() != Qt::NoModifier ||
        Event->buttons() != Qt::NoButton)
        return;
    const QPoint at = Event->position().toPoint();
    // Qt sends the release to the widget that took the press, even when the pointer has since left
    // it.
    if (!rect().contains(at))
        return;
    if (Geometry().ButtonRect().contains(at))
        SetRolledUp(!rolledUp_);
    // From here on it is any plain click on the panel, not just one on the button: the panel comes
    // to the front and the callback gets the current state, toggled or not.
    raise();
    if (OnButtonClick)
        OnButtonClick(rolledUp_);
}

} // namespace vexa
