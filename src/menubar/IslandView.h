#pragma once

#include "core/ChangeNotice.h"
#include "commands/IslandModel.h"

#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

class QGraphicsOpacityEffect;

namespace quorvello {

class IslandButton;
class QuorvelloMark;
class TextLabel;

// The notch island as drawn from its model, 400 × 132, transparent around the island: closed, a black notch of the
// model's notch size at the top centre (invisible without a notch); open, 400 wide and 132 tall with the mode
// buttons, 88 without, showing the mark, the title and the subtitle. Opening and closing animate the island's frame
// and radii and fade its content in and out. The pointer entering or leaving the island is told to the model.
class IslandView final : public QWidget {
    Q_OBJECT

public:
    explicit IslandView(IslandModel& model, QWidget* parent = nullptr);

    // Opening and closing animate (the default), or take effect at once.
    void setAnimated(bool animated);
    // The island's outline now, in the view's coordinates, following the animation; empty while it is invisible.
    QPainterPath outline() const;
    // The closed island's outline over a notch of that size.
    static QPainterPath closedOutline(const QSizeF& notch);
    // Runs whenever the outline changes.
    std::function<void()> onOutline = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void read();
    // How far open the island is drawn, 0 to 1.
    void setProgress(double progress);
    void arrange();
    QRectF frame() const;
    // 1 while the island shows, 0 while it is invisible.
    double opacity() const;

    IslandModel& model_;
    Subscription modelObserver_;
    QVariantAnimation turning_;
    bool animated_ = true;
    bool shownOpen_ = false;
    double progress_ = 0;
    // The framed island, which notices the pointer, and its content.
    QWidget* body_;
    QWidget* content_;
    QGraphicsOpacityEffect* fade_;
    QuorvelloMark* mark_;
    TextLabel* title_;
    TextLabel* subtitle_;
    QWidget* controls_;
    std::array<IslandButton*, 3> buttons_{};
};

} // namespace quorvello
