#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace quorvello {

// The laptop silhouette as a logo of any size: a flat base and a lid, as a wedge, that can glow in the brand's
// mint. It paints in the largest rectangle of its own aspect ratio that fits the widget, centred, and leaves the
// rest transparent.
class QuorvelloMark : public QWidget {
    Q_OBJECT

public:
    // `open` is how far the lid is open, 0 to 1; a negative value means no lid at all.
    QuorvelloMark(double open, bool glow, QColor color, QWidget* parent = nullptr);

    void setOpen(double open);
    // Fades the lid to or from the glow.
    void setGlow(bool glow);
    void setColor(QColor color);

    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor lidColor() const;
    QColor shownLidColor() const;

    double open_;
    bool glow_;
    QColor color_;
    QVariantAnimation glowFade_;
};

} // namespace quorvello
