#include "menubar/EqualSegments.h"

#include "menubar/Controls.h"
#include "menubar/FocusRing.h"
#include "menubar/TextStyle.h"
#include "menubar/Tone.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quorvello {

namespace {

constexpr double outerCorner = 6;
constexpr double innerCorner = 5;
constexpr int inset = 2;

// One segment: its title centred; while selected, on a face of the accent, so that the chosen one stands out from the
// track in a light and a dark look alike.
class Segment final : public QAbstractButton {
public:
    explicit Segment(const QString& title)
    {
        setText(Controls::literalTitle(title));
        setCheckable(true);
        // One of a set, as assistive technology names it too (a radio button).
        setAutoExclusive(true);
        setFont(TextStyles::font(TextStyle::body));
        setFocusPolicy(Qt::TabFocus);
        FocusRing::follow();
        // Every segment takes the same share of the row, whatever its title needs.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(text().replace("&&", "&")) + 16, Segments::controlHeight};
    }
    QSize minimumSizeHint() const override { return {0, Segments::controlHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        QColor ink = Tones::color(Tone::primary, colours);
        const QRectF face = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(face, innerCorner, innerCorner);
            painter.fillPath(shape, colours.color(QPalette::Highlight));
            ink = colours.color(QPalette::HighlightedText);
        }
        if (hasFocus() && FocusRing::shows())
            FocusRing::paint(painter, isChecked() ? face : QRectF(rect()), isChecked() ? innerCorner : outerCorner,
                             colours, isChecked());
        if (isDown())
            ink.setAlphaF(0.6f);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};

} // namespace

Segments::Segments(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(controlHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_.setExclusive(true);
    for (int index = 0; index < titles.size(); ++index) {
        auto* segment = new Segment(titles[index]);
        group_.addButton(segment, index);
        row->addWidget(segment, 1);
    }
    // idClicked comes of a person's click (or of click(), which stands for one), never of setChecked.
    connect(&group_, &QButtonGroup::idClicked, this, [this](int index) {
        if (onPick)
            onPick(index);
    });
    connect(&group_, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked)
            takeTabStop(index);
    });
}

// One stop of Tab, as a set of choices is: the chosen segment, where the arrow keys then move the choice (Qt's own
// for a set of exclusive buttons). The chosen one takes the place in the order of the one chosen before, so that the
// set keeps its place however often the choice moves.
void Segments::takeTabStop(int index)
{
    QAbstractButton* chosen = group_.button(index);
    chosen->setFocusPolicy(Qt::TabFocus);
    for (QAbstractButton* segment : group_.buttons())
        if (segment != chosen && segment->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(segment, chosen);
            segment->setFocusPolicy(Qt::NoFocus);
        }
}

void Segments::select(int index)
{
    if (QAbstractButton* chosen = group_.button(index); chosen && !chosen->isChecked())
        chosen->setChecked(true);
}

int Segments::selected() const
{
    return group_.checkedId();
}

QAbstractButton* Segments::segment(int index) const
{
    return group_.button(index);
}

void Segments::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), outerCorner, outerCorner);
    painter.fillPath(track, Tones::color(Tone::quaternary, palette()));
}

} // namespace quorvello
