#pragma once

#include "menubar/Controls.h"
#include "menubar/NowFigures.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quorvello {

// The card at the top of the Now tab: what closing the lid does (the headline over its detail) and, with a lid and a
// battery reading, the figures and the savings line. While the Mac keeps working with the lid shut it turns green
// (KeepsBackground) with white text, a change it makes over 0.3 s; otherwise it is the primary colour at 5 %.
class NowCard final : public QWidget {
    Q_OBJECT

public:
    explicit NowCard(QWidget* parent = nullptr);

    void setContent(const NowFigures::Card& content);
    const NowFigures::Card& content() const { return content_; }

    static constexpr double corner = 14;
    static constexpr int padding = 14;
    static constexpr int textSpacing = 4;
    static constexpr int figuresGap = 12;
    static constexpr int figuresSpacing = 6;
    static constexpr double plainOpacity = 0.05;
    static constexpr int keepsMilliseconds = 300;
    static constexpr const char* savingsTip =
        "What this Mac draws with the lid shut (Quorvello's rules on) against with it open, measured on this Mac.";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setKeeps(bool keeps);
    void showFigures(const std::vector<NowFigures::Figure>& figures, bool keeps);

    NowFigures::Card content_;
    TextLabel* headline_;
    TextLabel* detail_;
    QWidget* figures_;
    TextLabel* savings_;
    // How green the card is, 0 to 1.
    double green_ = 0;
    QVariantAnimation turning_;
    bool shown_ = false;
};

} // namespace quorvello
