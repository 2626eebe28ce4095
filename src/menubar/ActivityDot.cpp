/*
 * Draws a dot whose opacity is driven by a looping animation: each animation step stores a new
 * opacity and asks for a repaint, and the paint event applies it.
 */
#include "menubar/ActivityDot.h"

#include "menubar/Tone.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quorvello {

ActivityDot::ActivityDot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    for (const auto& [from, to] : {std::pair{dim, 1.0}, std::pair{1.0, dim}}) {
        // The group is the parent and deletes the step.
        auto* step = new QVariantAnimation(&pulse_);
        step->setStartValue(from);
        step->setEndValue(to);
        step->setDuration(pulseMilliseconds);
        step->setEasingCurve(QEasingCurve::InOutQuad);
        connect(step, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
        pulse_.addAnimation(step);
    }
    // -1 repeats without end. The second step ends at the value where the first begins, so the
    // loop shows no jump.
    pulse_.setLoopCount(-1);
}

// It pulses only while on screen, so a closed popover runs no animation.
void ActivityDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pulse_.start();
}

void ActivityDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    pulse_.stop();
    // Stopping leaves the last value behind; this makes the next showing begin dim.
    opacity_ = dim;
}

void ActivityDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Tones::color(Tone::accent, palette());
    fill.setAlphaF(static_cast<float>(fill.alphaF() * opacity_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, side, side));
}

} // namespace quorvello
