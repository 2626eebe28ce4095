/*
 * Draws a menu tile in two layers: a face that holds the symbol, title and state, and a button
 * around it that handles clicks, focus and the pressed look. The face's labels ask for no width of
 * their own, so the tile's width decides the size of their text, chosen again at every resize. The
 * button paints before its child face, so its shading shows through the face's faint fill. Both
 * widgets draw their shape with the same corner radius, which keeps fill, shade and focus ring in
 * line.
 */
#include "menubar/Tile.h"

#include "menubar/FocusRing.h"
#include "menubar/Symbol.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quorvello {

namespace {

constexpr double symbolPoints = 15;
constexpr int symbolRow = 18;
constexpr int lineGap = 3;
constexpr double plainOpacity = 0.05;
constexpr double smallestScale = 0.8;

// The label's style and weight, at the largest size up to its own at which its text fits the width.
void fit(TextLabel& label, int width)
{
    QFont font = label.font();
    // The search starts from the style's full size, not from the label's present one, so text that
    // was shrunk grows back when the tile widens.
    const int full = TextStyles::font(label.textStyle()).pixelSize();
    // Rounded up, so that the text never falls below the share: a full size of 12 gives 9.6, hence
    // 10.
    const int smallest = static_cast<int>(std::ceil(full * smallestScale));
    int size = full;
    font.setPixelSize(size);
    // At the smallest size the loop ends even if the text is still too wide.
    while (size > smallest && QFontMetrics(font).horizontalAdvance(label.text()) > width)
        font.setPixelSize(--size);
    label.setFont(font);
}

TextLabel* line(const QString& text, Tone tone, bool semibold)
{
    auto* label = new TextLabel(text, TextStyle::callout, tone);
    if (semibold)
        label->setWeight(QFont::DemiBold);
    label->setOneLine();
    // With its width hint ignored, a long text cannot push the tile wider; fit() shrinks the text
    // to the width given instead.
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
    // A fixed row keeps the titles of neighbouring tiles level, whatever the shape of their
    // symbols.
    symbol_->setFixedHeight(symbolRow);
    column->addWidget(symbol_, 0, Qt::AlignLeft);
    column->addWidget(title_);
    column->addWidget(state_);
    // Spare height goes below the lines, which stay together at the top.
    column->addStretch(1);
}

void TileFace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The labels fill the column between its margins: a face 120 wide leaves them 100.
    const int width = this->width() - 2 * padding;
    fit(*title_, width);
    fit(*state_, width);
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
    // paintEvent draws none of this text; the button carries it for its accessible name.
    setText(Controls::literalTitle(title));
    setAccessibleDescription(state);
    // Tab reaches the tile, while a click on it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::follow();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The face shows; the button takes every click on it.
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the face to the layout makes it a child of the button, which deletes it with itself.
    layout->addWidget(face_);
}

QSize Tile::sizeHint() const
{
    return face_->sizeHint();
}

// The face paints the tile; a pressed tile dims a little, and the ring goes along its edge.
void Tile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), TileFace::corner, TileFace::corner);
        QColor shade = Tones::color(Tone::primary, palette());
        shade.setAlphaF(0.08f);
        painter.fillPath(shape, shade);
    }
    if (hasFocus() && FocusRing::shows())
        FocusRing::paint(painter, rect(), TileFace::corner, palette());
}

} // namespace quorvello
