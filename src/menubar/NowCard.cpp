/*
 * Fills a card with text and figures and paints a background that fades between a faint tint and
 * green. setContent compares the new content with the content shown last, updates the labels,
 * rebuilds the figures only when they need it and starts the fade. The fade moves one shared
 * number, green_, and paintEvent mixes the two backgrounds from it, so the text changes at once
 * while the background follows.
 */
#include "menubar/NowCard.h"

#include "menubar/KeepsBackground.h"
#include "menubar/Number.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvello {

namespace {

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

} // namespace

NowCard::NowCard(QWidget* parent)
    : QWidget(parent),
      headline_(new TextLabel("", TextStyle::title2)),
      detail_(new TextLabel("", TextStyle::body, Tone::secondary)),
      figures_(new QWidget),
      savings_(new TextLabel("", TextStyle::callout, Tone::accent))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(textSpacing);
    headline_->setWeight(QFont::Bold);
    column->addWidget(headline_);
    detail_->setWordWrap(true);
    column->addWidget(detail_);
    auto* row = new QHBoxLayout(figures_);
    // The figures stand 12 below the text: the column's spacing and the rest in the row's own margin, which goes
    // with it when no figures show.
    row->setContentsMargins(0, figuresGap - textSpacing, 0, 0);
    row->setSpacing(figuresSpacing);
    row->setAlignment(Qt::AlignTop);
    column->addWidget(figures_);
    savings_->setWeight(QFont::DemiBold);
    savings_->setToolTip(savingsTip);
    column->addWidget(savings_);

    // The spring of the look is an ease-out over its response time.
    turning_.setDuration(keepsMilliseconds);
    turning_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        green_ = value.toDouble();
        update();
    });
}

void NowCard::setContent(const NowFigures::Card& content)
{
    // The first call goes through even when the content equals a default Card, so that the labels,
    // what is visible and green_ are set once.
    const bool first = !shown_;
    shown_ = true;
    if (!first && content == content_)
        return;
    const bool keeps = content.outcome.keeps;
    headline_->setText(QString::fromStdString(content.outcome.headline));
    headline_->setInk(keeps ? std::optional(white(1)) : std::nullopt);
    detail_->setText(QString::fromStdString(content.outcome.detail));
    detail_->setInk(keeps ? std::optional(white(0.85)) : std::nullopt);
    // The numbers are told keeps when they are built, so a change of keeps alone also builds them
    // again.
    if (first || content.figures != content_.figures || keeps != content_.outcome.keeps)
        showFigures(content.figures, keeps);
    savings_->setText(QString::fromStdString(content.savingsLine.value_or("")));
    savings_->setInk(keeps ? std::optional(white(1)) : std::nullopt);
    savings_->setVisible(content.savingsLine.has_value());
    // The first content sets the background directly, so the card does not start with a fade.
    // Later ones fade, and only when keeps changes.
    if (first)
        green_ = keeps ? 1 : 0;
    else if (keeps != content_.outcome.keeps)
        setKeeps(keeps);
    // Stored last, because the comparisons above need the previous content.
    content_ = content;
    update();
}

void NowCard::setKeeps(bool keeps)
{
    turning_.stop();
    const double target = keeps ? 1 : 0;
    // A card that is not visible takes its final colour at once.
    if (!isVisible()) {
        green_ = target;
        return;
    }
    // The fade starts from where green_ stands: turned back at 0.4, it runs from 0.4 to 0 without
    // a jump.
    turning_.setStartValue(green_);
    turning_.setEndValue(target);
    turning_.start();
}

void NowCard::showFigures(const std::vector<NowFigures::Figure>& figures, bool keeps)
{
    QLayout* row = figures_->layout();
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here. It
    // returns null once the row is empty, which ends the loop.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The cast relies on the constructor having given figures_ a QHBoxLayout. The same stretch for
    // each number shares out the spare width evenly.
    for (const NowFigures::Figure& figure : figures)
        static_cast<QHBoxLayout*>(row)->addWidget(new Number(figure.value, figure.digits,
                                                             QString::fromStdString(figure.unit),
                                                             QString::fromStdString(figure.caption), keeps),
                                                  1);
    figures_->setVisible(!figures.empty());
}

void NowCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), corner, corner);
    painter.setClipPath(shape);
    QColor plain = Tones::color(Tone::primary, palette());
    // With green_ at 0.5 the tint has an alpha of 0.025 and the green goes over it at half
    // opacity.
    plain.setAlphaF(static_cast<float>(plainOpacity * (1 - green_)));
    painter.fillRect(rect(), plain);
    if (green_ > 0) {
        painter.setOpacity(green_);
        KeepsBackground::paint(painter, QRectF(rect()));
    }
}

} // namespace quorvello
