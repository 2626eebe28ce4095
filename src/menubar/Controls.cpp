/*
 * Provides the panel's text labels and buttons, coloured by tone and palette. A label stores its
 * resolved colour in its own palette and so must recolour when the palette or parent changes,
 * while a button resolves its colours at each paint. Labels with a line limit lay out their own
 * text, and one routine serves both their height and their painting. Buttons draw themselves
 * entirely; size hint and painting share labelSize() and padding(), so a change to what is drawn
 * must be matched there.
 */
#include "menubar/Controls.h"

#include "menubar/FocusRing.h"
#include "menubar/Symbol.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

constexpr int symbolGap = 6;
// Shared by the button's face and its focus ring, so that their corners agree.
constexpr double cornerRadius = 6;
// Room around a plain button's label for its focus ring, which goes around the label, never through it.
constexpr int ringRoomX = 4;
constexpr int ringRoomY = 3;

QColor faded(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 faded by 0.6 becomes 0.3.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

// Qt takes a single ampersand in a button title as a shortcut mark, so "Save & Quit" becomes "Save
// && Quit". The Button constructor does this itself, but a later setText does not; escaping a
// title twice would show two ampersands.
QString Controls::literalTitle(const QString& title)
{
    QString literal = title;
    return literal.replace('&', "&&");
}

QKeySequence Controls::shortcut(const KeyNames::Combination& keys)
{
    return QKeySequence(QString::fromStdString(KeyNames::text(keys)));
}

QWidget* Controls::divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

TextLabel::TextLabel(const QString& text, TextStyle style, Tone tone, QWidget* parent)
    : QLabel(text, parent), style_(style), tone_(tone)
{
    // Markup in a text, for instance in an app's name, is shown as typed instead of being
    // interpreted.
    setTextFormat(Qt::PlainText);
    setFont(TextStyles::font(style));
    recolour();
}

void TextLabel::setTone(Tone tone)
{
    tone_ = tone;
    recolour();
}

// An ink overrides the tone; an empty one brings the tone back.
void TextLabel::setInk(std::optional<QColor> ink)
{
    ink_ = ink;
    recolour();
}

void TextLabel::setWeight(QFont::Weight weight)
{
    // Starts from the style's font and not the current one, so any other change made to the font
    // is dropped.
    QFont weighted = TextStyles::font(style_);
    weighted.setWeight(weight);
    setFont(weighted);
}

void TextLabel::setOneLine()
{
    setMostLines(1);
}

// With 0 the label behaves as a plain QLabel, with 1 it is cut to one line, and above 1 it wraps
// up to that many lines. Word wrap must be on in the last case for layouts to ask heightForWidth.
void TextLabel::setMostLines(int most)
{
    mostLines_ = most;
    setWordWrap(most > 1);
    updateGeometry();
    update();
}

QSize TextLabel::minimumSizeHint() const
{
    if (mostLines_ == 0)
        return QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // A minimum width of 0 lets a layout squeeze the label, which then shortens its text. A
    // wrapping label asks for one line's height at least.
    return {0, mostLines_ == 1 ? QLabel::minimumSizeHint().height()
                               : fontMetrics().height() + margins.top() + margins.bottom()};
}

int TextLabel::heightForWidth(int width) const
{
    if (mostLines_ <= 1)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const auto lines = static_cast<int>(shownLines(width - margins.left() - margins.right()).size());
    // Three lines at a spacing of 16 give 48 plus the margins. An empty text still takes the
    // height of one line.
    return std::max(lines, 1) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

// Used for both measuring and painting, so the height reserved fits the lines drawn. The width is
// that inside the margins.
QStringList TextLabel::shownLines(int width) const
{
    const QString whole = text();
    if (mostLines_ == 1)
        return {fontMetrics().elidedText(whole, Qt::ElideRight, width)};
    QTextLayout layout(whole, font());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it must be set before the next line is
        // created.
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, shortened. With a limit of 2 and
        // text needing 3 lines, the first is added whole; at the second, 1 + 1 equals 2, so
        // everything from its start is elided and the loop ends.
        if (static_cast<int>(lines.size()) + 1 == mostLines_) {
            lines.push_back(fontMetrics().elidedText(whole.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // Drops the space at the break, which would shift lines that are centred or aligned right.
        lines.push_back(whole.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void TextLabel::paintEvent(QPaintEvent* event)
{
    if (mostLines_ == 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    // The joined lines carry their own breaks and no wrap flag is passed, so the style does not
    // break them again.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownLines(area.width()).join('\n'), foregroundRole());
}

void TextLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new parent can bring another palette, from which the tone must be taken afresh.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        recolour();
}

// The tone is taken from the palette the label would have without its own colour: its parent's, or the
// application's.
void TextLabel::recolour()
{
    // setPalette below raises a PaletteChange that leads back here through changeEvent; without
    // this flag the two would call each other again.
    if (recolouring_)
        return;
    recolouring_ = true;
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    // Only the text colour is replaced; the rest of the label's palette stays.
    QPalette own = palette();
    own.setColor(QPalette::WindowText, ink_.value_or(Tones::color(tone_, inherited)));
    setPalette(own);
    recolouring_ = false;
}

Button::Button(const QString& title, Style style, Size size, QWidget* parent)
    : QAbstractButton(parent), style_(style), size_(size)
{
    setText(Controls::literalTitle(title));
    setFont(TextStyles::font(size == Size::small ? TextStyle::subheadline : TextStyle::body));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::follow();
}

void Button::setSymbol(const QString& name, double points)
{
    symbol_ = name;
    symbolPoints_ = points;
    // A symbol changes the label's size, so the layout must be told; a new tone or tint needs just
    // a repaint.
    updateGeometry();
    update();
}

void Button::setTone(Tone tone)
{
    tone_ = tone;
    update();
}

void Button::setTint(Tone tint)
{
    // Only a prominent button's face uses the tint.
    tint_ = tint;
    update();
}

void Button::setTextStyle(TextStyle style)
{
    setFont(TextStyles::font(style));
    updateGeometry();
}

void Button::setFillsWidth(Qt::Alignment alignment)
{
    // The alignment places the label within the wider button; without one it is centred.
    fill_ = alignment;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
}

QSize Button::labelSize() const
{
    const QFontMetrics metrics(font());
    // An escaped "&&" is drawn as one character and must be measured as one. A symbol is taken as
    // a square, its points rounded up: 14 points beside a text 30 wide need 14 + 6 + 30 = 50, and
    // without a text 14, as the gap falls away.
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text().replace("&&", "&"));
    const int symbolWidth = symbol_.isEmpty() ? 0 : static_cast<int>(std::ceil(symbolPoints_));
    const int gap = textWidth > 0 && symbolWidth > 0 ? symbolGap : 0;
    const int textHeight = text().isEmpty() ? 0 : metrics.height();
    return {symbolWidth + gap + textWidth, std::max(textHeight, symbolWidth)};
}

int Button::padding() const
{
    if (style_ == Style::plain)
        return ringRoomX;
    return size_ == Size::small ? 7 : size_ == Size::regular ? 10 : 14;
}

// Hides QWidget::height() inside this class: this is the height the style asks for, and paintEvent
// names QWidget::height() to get the actual one.
int Button::height() const
{
    if (style_ == Style::plain)
        return labelSize().height() + 2 * ringRoomY;
    return size_ == Size::small ? 18 : size_ == Size::regular ? 22 : 28;
}

QSize Button::sizeHint() const
{
    // A label taller than the fixed height wins: a 20-point symbol makes a small button 20 high
    // instead of 18.
    return {labelSize().width() + 2 * padding(), std::max(height(), labelSize().height())};
}

QSize Button::minimumSizeHint() const
{
    return sizeHint();
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool enabled = isEnabled();
    const bool pressed = isDown();

    QColor ink = Tones::color(tone_, colours);
    if (style_ != Style::plain) {
        QPainterPath shape;
        // The half-pixel inset centres the 1-wide outline on pixels, keeping it sharp and inside
        // the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        if (enabled) {
            QColor fill =
                style_ == Style::prominent ? Tones::color(tint_, colours) : colours.color(QPalette::Button);
            painter.fillPath(shape, pressed ? fill.darker(115) : fill);
            if (style_ == Style::bordered)
                painter.strokePath(shape, QPen(Tones::color(Tone::quaternary, colours), 1));
            ink = colours.color(style_ == Style::prominent ? QPalette::HighlightedText : QPalette::ButtonText);
        } else {
            // A button that cannot be clicked now may still say what is under way ("Setting Up…"): no face, only
            // its outline, and its title in the faintest tone text has, of the palette's enabled colours.
            QPalette enabledColours = colours;
            // The disabled colour group would fade these tones a second time, so they are resolved
            // from the active group.
            enabledColours.setCurrentColorGroup(QPalette::Active);
            painter.strokePath(shape, QPen(Tones::color(Tone::quaternary, enabledColours), 1));
            ink = Tones::color(Tone::secondary, enabledColours);
        }
    } else if (pressed || !enabled) {
        ink = faded(ink, pressed ? 0.6 : 0.4);
    }
    if (hasFocus() && FocusRing::shows())
        FocusRing::paint(painter, rect(), cornerRadius, colours, style_ == Style::prominent && enabled);

    const QSize label = labelSize();
    const Qt::Alignment alignment = fill_.value_or(Qt::AlignHCenter);
    const int inner = width() - 2 * padding();
    // With a width of 100, a padding of 10 and a label 30 wide, inner is 80, so x is 10 at the
    // left, 35 in the centre and 60 at the right.
    int x = padding() + (alignment & Qt::AlignLeft ? 0 : alignment & Qt::AlignRight ? inner - label.width()
                                                                                      : (inner - label.width()) / 2);
    if (!symbol_.isEmpty()) {
        const QImage image = Symbols::image(symbol_, symbolPoints_, ink, devicePixelRatioF());
        // The image is made in device pixels; dividing by its ratio gives the logical side for
        // centring. A null image counts as 0.
        const double side = image.isNull() ? 0 : image.width() / image.devicePixelRatio();
        painter.drawImage(QPointF(x, (QWidget::height() - side) / 2), image);
        // Advances by the same rounded width and gap as labelSize(), whatever the image's real
        // size, so the text ends where it was measured to.
        x += static_cast<int>(std::ceil(symbolPoints_)) + (text().isEmpty() ? 0 : symbolGap);
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        // The mnemonic flag turns "&&" back into a single ampersand.
        painter.drawText(QRect(x, 0, width() - x, QWidget::height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    }
}

} // namespace quorvello
