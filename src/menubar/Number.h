#pragma once

#include <QString>
#include <QWidget>

namespace quorvello {

// One big figure of the Now tab's card: the value in the user's locale with a fixed number of decimals and its unit
// on one line (shrunk down to 70 % of its size when it does not fit), and the caption under it. In the card's green
// look (`keeps`) it is white.
class Number final : public QWidget {
    Q_OBJECT

public:
    Number(double value, int digits, const QString& unit, const QString& caption, bool keeps,
           QWidget* parent = nullptr);

    // The value as shown.
    QString valueText() const { return value_; }
    QString unit() const { return unit_; }
    QString caption() const { return caption_; }

    static constexpr double valuePoints = 26;
    static constexpr double unitPoints = 15;
    static constexpr double smallestScale = 0.7;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont valueFont(double scale) const;
    QFont unitFont(double scale) const;
    // The scale at which the value and the unit fit the width, not below smallestScale.
    double fittingScale() const;
    int lineHeight() const;

    QString value_;
    QString unit_;
    QString caption_;
    bool keeps_;
};

} // namespace quorvello
