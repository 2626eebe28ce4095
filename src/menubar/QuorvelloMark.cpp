/*
 * Draws the mark from three values: how far the lid is open, whether it glows, and the colour. The
 * setters store them and ask for a repaint, at once or through `glowFade_`. Painting fits a canvas
 * into the widget, then draws the lid's wedge and the base.
 */
#include "menubar/QuorvelloMark.h"

#include "menubar/Brand.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace quorvello {

namespace {

// In degrees. Its sine is about 0.574, which with the base's 1/14 makes the mark about 0.645 times
// as high as it is wide.
constexpr double fullyOpen = 35;

// Width over height: exactly a fully open lid over the base.
const double aspectRatio = 1 / (std::sin(fullyOpen * std::numbers::pi / 180) + 1.0 / 14);

// The lid's angle in degrees, or nothing for no lid.
std::optional<double> lidDegrees(double open)
{
    if (std::isnan(open) || open < 0)
        return std::nullopt;
    const double degrees = open >= 1 ? fullyOpen : open * fullyOpen;
    // Half a degree or less counts as shut: 0.01 open is 0.35 degrees and draws no lid, 0.02 is
    // 0.7 and does.
    return degrees > 0.5 ? std::optional(degrees) : std::nullopt;
}

QRectF fitted(const QRectF& bounds)
{
    // Full width is tried first: bounds of 100 x 20 would need a height of 64.5, so the height
    // decides and the canvas becomes about 31 x 20.
    QSizeF size(bounds.width(), bounds.width() / aspectRatio);
    if (size.height() > bounds.height())
        size = QSizeF(bounds.height() * aspectRatio, bounds.height());
    QRectF canvas(QPointF(), size);
    canvas.moveCenter(bounds.center());
    return canvas;
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the colour's own alpha, so a colour that is already translucent stays so in
    // proportion.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

QuorvelloMark::QuorvelloMark(double open, bool glow, QColor color, QWidget* parent)
    : QWidget(parent), open_(open), glow_(glow), color_(color)
{
    // The lid's colour fades to and from the glow over half a second, easing out like a damped spring.
    glowFade_.setDuration(500);
    glowFade_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&glowFade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuorvelloMark::setOpen(double open)
{
    open_ = open;
    update();
}

void QuorvelloMark::setGlow(bool glow)
{
    if (glow == glow_)
        return;
    // Read before `glow_` changes and the fade stops, as both decide the shown colour; a fade
    // turned back midway thus starts without a jump.
    const QColor from = shownLidColor();
    glow_ = glow;
    glowFade_.stop();
    glowFade_.setStartValue(from);
    glowFade_.setEndValue(lidColor());
    glowFade_.start();
}

void QuorvelloMark::setColor(QColor color)
{
    color_ = color;
    // A running fade holds its end colour from when it started, so it is given the new one.
    if (glowFade_.state() == QAbstractAnimation::Running)
        glowFade_.setEndValue(lidColor());
    update();
}

int QuorvelloMark::heightForWidth(int width) const
{
    return static_cast<int>(std::lround(width / aspectRatio));
}

QColor QuorvelloMark::lidColor() const
{
    return glow_ ? withOpacity(Brand::mint(), 0.85) : withOpacity(color_, 0.38);
}

QColor QuorvelloMark::shownLidColor() const
{
    return glowFade_.state() == QAbstractAnimation::Running ? glowFade_.currentValue().value<QColor>() : lidColor();
}

void QuorvelloMark::paintEvent(QPaintEvent*)
{
    const QRectF canvas = fitted(rect());
    const double width = canvas.width();
    const double height = canvas.height();
    // Below a width of 21 the base stays 1.5 thick.
    const double base = std::max(width / 14, 1.5);
    const double baseLine = height - base;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(canvas.topLeft());
    if (const auto degrees = lidDegrees(open_)) {
        // The slice between the base line and the ray `degrees` above it, hinged at the base's left end.
        QPainterPath lid(QPointF(0, baseLine));
        // The circle has its centre at the hinge and the canvas's width as radius. The arc starts
        // at the lid's angle and sweeps back down to the base line.
        lid.arcTo(QRectF(-width, baseLine - width, 2 * width, 2 * width), *degrees, -*degrees);
        lid.closeSubpath();
        lid.setFillRule(Qt::WindingFill);
        painter.fillPath(lid, shownLidColor());
    }
    painter.fillRect(QRectF(0, baseLine, width, base), color_);
}

} // namespace quorvello
