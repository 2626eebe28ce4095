#pragma once

#include <QSequentialAnimationGroup>
#include <QWidget>

namespace quorvello {

// A dot of the accent colour, 7 × 7 points, that pulses while it shows: from 35 % to full opacity and back, 0.9 s
// each way, easing in and out, for as long as it is on screen.
class ActivityDot final : public QWidget {
    Q_OBJECT

public:
    explicit ActivityDot(QWidget* parent = nullptr);

    double opacity() const { return opacity_; }
    bool pulsing() const { return pulse_.state() == QAbstractAnimation::Running; }

    static constexpr int side = 7;
    static constexpr double dim = 0.35;
    static constexpr int pulseMilliseconds = 900;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double opacity_ = dim;
    QSequentialAnimationGroup pulse_;
};

} // namespace quorvello
