#include "platform/qtui/ClientStyle.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace vexa::qtui {

namespace {

// The colour the base style takes the background of a bar for (light or dark): the view's of
// a scroll area's bar, else the bar's own.
QColor BackgroundOf(const QStyleOption& Option, const QWidget* Widget) {
    if (qobject_cast<const QScrollBar*>(Widget) != nullptr && Widget->parent() != nullptr &&
        qobject_cast<const QAbstractScrollArea*>(Widget->parent()->parent()) != nullptr)
        return Widget->parentWidget()->parentWidget()->palette().color(QPalette::Base);
    return Option.palette.color(QPalette::Base);
}

// Everything a bar's picture depends on.
QString PictureKey(const QStyleOptionSlider& Bar, const QWidget* Widget, qreal Ratio) {
    QString key = QStringLiteral("vexa-scrollbar");
    for (const qint64 part :
         {qint64(Bar.state), qint64(Bar.direction), Bar.palette.cacheKey(),
          qint64(Bar.rect.width()), qint64(Bar.rect.height()), qint64(Bar.orientation),
          qint64(Bar.minimum), qint64(Bar.maximum), qint64(Bar.sliderPosition),
          qint64(Bar.pageStep), qint64(Bar.upsideDown), qint64(Bar.subControls),
          qint64(Bar.activeSubControls), qint64(Bar.fontMetrics.fontDpi() * 100),
          qint64(Ratio * 100), qint64(BackgroundOf(Bar, Widget).rgba())})
        key += QLatin1Char('-') + QString::number(part, 16);
    return key;
}

} // namespace

TClientStyle::TClientStyle(QStyle* Base) : QProxyStyle(Base) {}

void TClientStyle::drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                                      QPainter* Painter, const QWidget* Widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(Option);
    // Only where a copy is what a direct paint gives: an opaque bar (a fading one is not) of a
    // scroll bar's own paint (its parts are placed from the corner of the paint device), drawn
    // in pixels (a printer or a PDF keeps its lines) over what lies below it at whole pixels.
    if (Control != CC_ScrollBar || bar == nullptr || bar->rect.isEmpty() ||
        Painter->paintEngine()->type() != QPaintEngine::Raster ||
        bar->rect.topLeft() != QPoint(0, 0) || bar->palette.button().color().alpha() != 255 ||
        proxy()->styleHint(SH_ScrollBar_Transient, Option, Widget) != 0 ||
        Painter->worldTransform().type() > QTransform::TxTranslate || Painter->opacity() < 1 ||
        Painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
        return;
    }
    // The pixel ratio of what is painted on (a window's backing store, an image a window is
    // rendered into), not of the widget the painter was opened on.
    const qreal ratio = Painter->paintEngine()->paintDevice()->devicePixelRatio();
    const QString key = PictureKey(*bar, Widget, ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        QImage drawn(bar->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        QProxyStyle::drawComplexControl(Control, Option, &painter, Widget);
        painter.end();
        // Kept without alpha, the picture is copied row by row, not blended (which, again, the
        // painter would hand to its threads).
        picture = QPixmap::fromImage(drawn.convertToFormat(QImage::Format_RGB32));
        QPixmapCache::insert(key, picture);
    }
    Painter->drawPixmap(0, 0, picture);
}

QIcon TClientStyle::standardIcon(StandardPixmap Icon, const QStyleOption* Option,
                                 const QWidget* Widget) const {
    if (Option != nullptr)
        return QProxyStyle::standardIcon(Icon, Option, Widget);
    QIcon& icon = icons_[{Icon, QGuiApplication::layoutDirection()}];
    if (icon.isNull())
        icon = QProxyStyle::standardIcon(Icon, Option, Widget);
    return icon;
}

} // namespace vexa::qtui
