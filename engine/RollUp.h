// The roll-up panel: a container with a caption bar and a small button at the bar's right end
// that rolls the panel up to its caption bar and down again. The form editor's cell-hint pane
// is one.
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

namespace vexa {

// Told after a left-button release inside the panel, with the RolledUp value it then has.
using TButtonClick = std::function<void(bool RolledUp)>;

// The panel's geometry, for painting and hit testing without a window.
struct TRollUpGeometry {
    int BorderWidth = 0;
    int CaptionHeight = 0;
    int Width = 0;

    // The caption bar, frame included.
    QRect CaptionBar() const;
    // Where the caption text is drawn.
    QRect TextRect() const;
    // The roll button, frame included.
    QRect ButtonRect() const;
    // The panel's height while rolled up.
    int RolledUpHeight() const { return CaptionHeight + 2 * BorderWidth; }
};

class TRollUp : public QWidget {
    Q_OBJECT
public:
    // A 128 × 128 panel, rolled down, with the system's dialog-frame and caption heights.
    explicit TRollUp(QWidget* Parent = nullptr);

    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int Value);
    QString Caption() const { return caption_; }
    // Redraws the caption bar at once when the text changes.
    void SetCaption(const QString& Value);
    int CaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(int Value);
    bool RolledUp() const { return rolledUp_; }
    // Rolling up remembers the height and shrinks the panel to its caption bar; rolling down
    // gives the remembered height back. Children are disabled while the panel is rolled up.
    void SetRolledUp(bool Value);

    // The geometry at the panel's current width.
    TRollUpGeometry Geometry() const;

    TButtonClick OnButtonClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void UpdateMargins();

    int borderWidth_;
    int captionHeight_;
    QString caption_;
    bool rolledUp_ = false;
    int heightBeforeRollUp_ = 0;
    int minimumBeforeRollUp_ = 0;
    int maximumBeforeRollUp_ = QWIDGETSIZE_MAX;
};

} // namespace vexa
