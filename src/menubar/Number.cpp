/*
 * Paints a figure with its unit on one line and a caption beneath it, fitted to whatever width the
 * layout gives. The constructor formats the value once and fixes the height from the full-size
 * fonts, so a change of width never changes the height. Each paint works out the scale of the
 * upper line and the eliding of the caption afresh from the current width.
 */
#include "menubar/Number.h"

#include "menubar/TextStyle.h"
#include "menubar/Tone.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

constexpr int unitGap = 1;
constexpr int captionGap = 2;

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

} // namespace

Number::Number(double value, int digits, const QString& unit, const QString& caption, bool keeps, QWidget* parent)
    : QWidget(parent),
      value_(QLocale().toString(value, 'f', digits)),
      unit_(unit),
      caption_(caption),
      keeps_(keeps)
{
    // The text asks for no width of its own: it adapts to the one it gets. The height comes from
    // sizeHint(), which measures the strings, so they must be set before this.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(value_ + " " + unit_ + ", " + caption_);
}

QFont Number::valueFont(double scale) const
{
    QFont font = TextStyles::font(TextStyle::body);
    // Font sizes are whole pixels: at scale 0.7 the value's 26 becomes 18.2, rounded to 18.
    font.setPixelSize(static_cast<int>(std::lround(valuePoints * scale)));
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont Number::unitFont(double scale) const
{
    QFont font = TextStyles::font(TextStyle::body);
    font.setPixelSize(static_cast<int>(std::lround(unitPoints * scale)));
    font.setWeight(QFont::Medium);
    return font;
}

double Number::fittingScale() const
{
    const auto widthAt = [this](double scale) {
        return QFontMetrics(valueFont(scale)).horizontalAdvance(value_) + unitGap
            + QFontMetrics(unitFont(scale)).horizontalAdvance(unit_);
    };
    const double natural = widthAt(1);
    if (natural <= width())
        return 1;
    // A natural width of 100 in a widget 80 wide gives 0.8; in one 50 wide, 0.5 is raised to 0.7.
    // The check above leaves natural greater than the width, so the divisor is above zero.
    return std::max(smallestScale, width() / natural);
}

int Number::lineHeight() const
{
    return QFontMetrics(valueFont(1)).height();
}

QSize Number::sizeHint() const
{
    const int line = QFontMetrics(valueFont(1)).horizontalAdvance(value_) + unitGap
        + QFontMetrics(unitFont(1)).horizontalAdvance(unit_);
    const QFontMetrics caption(TextStyles::font(TextStyle::callout));
    return {std::max(line, caption.horizontalAdvance(caption_)), lineHeight() + captionGap + caption.height()};
}

QSize Number::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// The value and the unit stand on one baseline, at the bottom of the line the full-size value takes.
void Number::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = fittingScale();
    const QFontMetrics full(valueFont(1));
    // Taken from the full-size font whatever the scale, so shrunk text keeps the same baseline and
    // the caption stays where it is.
    const int baseline = full.ascent();
    const QColor ink = keeps_ ? white(1) : Tones::color(Tone::primary, palette());

    painter.setPen(ink);
    painter.setFont(valueFont(scale));
    painter.drawText(QPoint(0, baseline), value_);
    // Measured in the scaled font, so the unit follows the value as drawn.
    const int unitX = QFontMetrics(valueFont(scale)).horizontalAdvance(value_) + unitGap;
    painter.setFont(unitFont(scale));
    painter.drawText(QPoint(unitX, baseline), unit_);

    const QFont captionFont = TextStyles::font(TextStyle::callout);
    painter.setFont(captionFont);
    painter.setPen(keeps_ ? white(0.8) : Tones::color(Tone::secondary, palette()));
    const QFontMetrics caption(captionFont);
    const QString shown = caption.elidedText(caption_, Qt::ElideRight, width());
    painter.drawText(QPoint(0, lineHeight() + captionGap + caption.ascent()), shown);
}

} // namespace quorvello
