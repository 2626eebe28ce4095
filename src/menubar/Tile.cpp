#include "menubar/Tile.h"

#include "menubar/Symbol.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvello {

namespace {

constexpr double symbolPoints = 15;
constexpr int symbolRow = 18;
constexpr int lineGap = 3;
constexpr double plainOpacity = 0.05;

TextLabel* line(const QString& text, Tone tone, bool semibold)
{
    auto* label = new TextLabel(text, TextStyle::callout, tone);
    if (semibold)
        label->setWeight(QFont::DemiBold);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

TileFace::TileFace(const QString& symbol, const QString& title, const QString& state, std::optional<Tone> tint,
                   QWidget* parent)
    : QWidget(parent),
      symbol_(new SymbolView(symbol, symbolPoints, tint.value_or(Tone::accent))),
      title_(line(title, Tone::primary, true)),
      state_(line(state, tint.value_or(Tone::secondary), false)),
      tint_(tint)
{
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(lineGap);
    symbol_->setFixedHeight(symbolRow);
    column->addWidget(symbol_, 0, Qt::AlignLeft);
    column->addWidget(title_);
    column->addWidget(state_);
    column->addStretch(1);
}

QString TileFace::symbol() const
{
    return symbol_->symbol();
}

void TileFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Tones::color(tint_.value_or(Tone::primary), palette());
    fill.setAlphaF(static_cast<float>(tint_ ? tintOpacity : plainOpacity));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), corner, corner);
    painter.fillPath(shape, fill);
}

Tile::Tile(const QString& symbol, const QString& title, const QString& state, std::optional<Tone> tint,
           QWidget* parent)
    : QAbstractButton(parent), face_(new TileFace(symbol, title, state, tint))
{
    setText(Controls::literalTitle(title));
    setAccessibleDescription(state);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The face shows; the button takes every click on it.
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(face_);
}

QSize Tile::sizeHint() const
{
    return face_->sizeHint();
}

// The face paints the tile; a pressed tile dims a little.
void Tile::paintEvent(QPaintEvent*)
{
    if (!isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), TileFace::corner, TileFace::corner);
    QColor shade = Tones::color(Tone::primary, palette());
    shade.setAlphaF(0.08f);
    painter.fillPath(shape, shade);
}

} // namespace quorvello
