/*
 * Builds the rows of the settings forms on one base, which sets a title and a trailing widget side
 * by side or one under the other as the width allows. The derived rows create their control or
 * label, hand it to that base and keep a typed pointer to it. Rows a person can change take values
 * in through showValue() and send changes out through a callback, which is tested before it is
 * called and so may stay unset. Switch paints itself but leaves its focus ring to ToggleRow, and
 * StepSlider counts in steps inside while its callers deal in real values.
 */
#include "settings/FormRows.h"

#include "menubar/FocusRing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace quorvello {

namespace {

constexpr QSize switchSize(30, 17);
// Room around a switch's track for its focus ring, which its row draws around it.
constexpr int ringRoom = 3;
constexpr int knobInset = 2;
constexpr double disabledOpacity = 0.45;

QBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(FormRow::padding, FormRow::verticalPadding, FormRow::padding, FormRow::verticalPadding);
    layout->setSpacing(FormRow::spacing);
    return layout;
}

} // namespace

FormRow::FormRow(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(new TextLabel(title, TextStyle::body)), suffix_(new TextLabel("", TextStyle::body))
{
    setMinimumHeight(minimumHeight);
    auto* layout = rowLayout(this);
    suffix_->setTone(Tone::secondary);
    // Hidden explicitly, so that showing the row does not show it too; setSuffix() reveals it once
    // it has text.
    suffix_->hide();
    // A long title wraps rather than push its control out of the row.
    title_->setWordWrap(true);
    suffix_->setWordWrap(true);
    auto* titles = new QHBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(title_);
    titles->addWidget(suffix_, 1);
    layout->addLayout(titles, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    trailing_ = trailing;
}

// A row made this way has no title, suffix or trailing widget: title() gives null, setSuffix()
// does nothing and arrange() returns at once.
FormRow::FormRow(QWidget* content, QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(minimumHeight);
    rowLayout(this)->addWidget(content, 1);
}

void FormRow::setSuffix(const QString& suffix)
{
    if (!suffix_)
        return;
    suffix_->setText(suffix);
    suffix_->setVisible(!suffix.isEmpty());
}

QString FormRow::suffix() const
{
    return suffix_ ? suffix_->text() : QString();
}

void FormRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool FormRow::event(QEvent* event)
{
    // A trailing widget whose size hint changes, such as a picker given longer choices, asks for a
    // new layout without the row being resized, so resizeEvent() alone would miss it.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

// The trailing widget goes under the title only when the two do not fit on one line and the widget
// needs more than half the room. In a row 300 wide the room is 300 - 20 - 8 = 272: a title of 150
// and a control of 140 need 290, and 140 exceeds the 132 left, so the control goes under. A title
// of 200 and a control of 100 do not fit either, but 100 is less than 172, so they stay side by
// side and the title wraps.
void FormRow::arrange()
{
    if (!trailing_)
        return;
    auto* line = static_cast<QBoxLayout*>(layout());
    const int room = contentsRect().width() - 2 * padding - spacing;
    const int oneLine = QFontMetrics(title_->font()).horizontalAdvance(title_->text());
    const int wide = trailing_->sizeHint().width();
    const bool under = oneLine + wide > room && wide > room - wide;
    const auto direction = under ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Changing the direction or the alignment invalidates the layout, which posts another
    // LayoutRequest and so leads back here; returning when nothing changes ends that circle.
    if (line->direction() == direction)
        return;
    line->setDirection(direction);
    line->setAlignment(trailing_, under ? Qt::AlignRight : Qt::AlignVCenter);
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::follow();
}

QSize Switch::sizeHint() const
{
    return switchSize;
}

// The ring lies outside the switch's own area, so the row has to repaint when the focus comes or
// goes; repainting the switch alone would leave the ring missing or stale.
void Switch::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    if (parentWidget())
        parentWidget()->update();
}

void Switch::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    if (parentWidget())
        parentWidget()->update();
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(switchSize)).translated(
        (width() - switchSize.width()) / 2.0, (height() - switchSize.height()) / 2.0);
    // On, a knob of the accent's text colour on the accent; off, one of the base colour on the tertiary tone: the knob
    // stands out from its track, and the track from a form's row, by 3 to 1 at least in the light and the dark look.
    const QPalette& colours = palette();
    QColor fill = Tones::color(isChecked() ? Tone::accent : Tone::tertiary, colours);
    QColor knob = colours.color(isChecked() ? QPalette::HighlightedText : QPalette::Base);
    if (!isEnabled()) {
        fill.setAlphaF(static_cast<float>(fill.alphaF() * disabledOpacity));
        knob.setAlphaF(static_cast<float>(0.8));
    }
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(shape, fill);
    // With a track 17 high the knob is 17 - 4 = 13 wide. In a switch of its hinted size it starts
    // at 30 - 2 - 13 = 15 when on and at 2 when off.
    const double side = track.height() - 2 * knobInset;
    const double x = isChecked() ? track.right() - knobInset - side : track.left() + knobInset;
    painter.setBrush(knob);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(x, track.top() + knobInset, side, side));
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent) : ToggleRow(title, new Switch, parent)
{
}

// The public constructor delegates here so that one new control can go both to the base, as its
// trailing widget, and to the typed member. The picker, value and time rows do the same.
ToggleRow::ToggleRow(const QString& title, Switch* control, QWidget* parent)
    : FormRow(title, control, parent), switch_(control)
{
    switch_->setAccessibleName(title);
    // Unlike toggled, clicked is not emitted by setChecked(), so showing a value does not come
    // through here.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (onToggle)
            onToggle(on);
    });
}

// The switch's ring goes around its track, in the row's room: a ring inside the track would run under its knob.
void ToggleRow::paintEvent(QPaintEvent* event)
{
    FormRow::paintEvent(event);
    if (!switch_->hasFocus() || !FocusRing::shows())
        return;
    QPainter painter(this);
    // geometry() is in the row's coordinates, as painting here needs. A switch of 30 by 17 gets a
    // ring rectangle of 36 by 23 with a radius of 11.5.
    const QRectF around = QRectF(switch_->geometry()).adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom);
    FocusRing::paint(painter, around, around.height() / 2, palette());
}

void ToggleRow::showValue(bool on)
{
    const QSignalBlocker blocked(switch_);
    switch_->setChecked(on);
}

bool ToggleRow::isOn() const
{
    return switch_->isChecked();
}

PickerRow::PickerRow(const QString& title, QWidget* parent) : PickerRow(title, new QComboBox, parent)
{
}

PickerRow::PickerRow(const QString& title, QComboBox* control, QWidget* parent)
    : FormRow(title, control, parent), box_(control)
{
    box_->setAccessibleName(title);
    box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(box_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(choices_.size()))
            return;
        // Copied out before the callback, which may lead to showValue() and a refill of choices_.
        // The pick itself leaves shown_ alone: value() gives the old value until the row is shown
        // again.
        const int picked = choices_[static_cast<std::size_t>(index)].value;
        // The shown value is selected again (the list was refilled to it since): nothing to write.
        if (onPick && value() != picked)
            onPick(picked);
    });
}

void PickerRow::showValue(const std::vector<Choice>& choices, int current)
{
    const QSignalBlocker blocked(box_);
    if (choices != choices_) {
        choices_ = choices;
        box_->clear();
        for (const Choice& choice : choices_)
            box_->addItem(choice.title, choice.value);
    }
    // findData() gives -1 when no choice holds the value, and index -1 clears the selection;
    // shown_ is then empty, so the next pick is passed on whatever it is.
    box_->setCurrentIndex(box_->findData(current));
    shown_ = box_->currentIndex() < 0 ? std::nullopt : std::optional(current);
}

std::optional<int> PickerRow::value() const
{
    return shown_;
}

TextRow::TextRow(const QString& text, Tone tone, QWidget* parent)
    : TextRow(new TextLabel(text, TextStyle::caption, tone), parent)
{
}

TextRow::TextRow(TextLabel* label, QWidget* parent) : FormRow(label, parent), label_(label)
{
    label_->setWordWrap(true);
}

ValueRow::ValueRow(const QString& title, QWidget* parent)
    : ValueRow(title, new TextLabel("", TextStyle::body, Tone::secondary), parent)
{
}

ValueRow::ValueRow(const QString& title, TextLabel* value, QWidget* parent)
    : FormRow(title, value, parent), value_(value)
{
}

void ValueRow::showValue(const QString& value)
{
    value_->setText(value);
}

// The slider itself runs over step indexes from 0. For 5 to 60 in steps of 5 these are 0 to 11; a
// maximum of 62 would give 11 too, so the last value reached would still be 60. `step` must not be
// 0, as it divides the range.
StepSlider::StepSlider(int minimum, int maximum, int step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), step_(step)
{
    setRange(0, (maximum - minimum) / step);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (onMove)
            onMove(stepValue());
    });
}

void StepSlider::showValue(int value)
{
    // valueChanged is emitted for values set in code too, so without the blocker this would call
    // onMove.
    const QSignalBlocker blocked(this);
    // With 5 to 60 in steps of 5, 32 gives 27 / 5 = 5.4, rounds to 5 and shows as 30; 100 gives
    // 19, is held at 11 and shows as 60.
    const double steps = std::round(static_cast<double>(value - minimum_) / step_);
    setValue(static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(maximum()))));
}

int StepSlider::stepValue() const
{
    return minimum_ + value() * step_;
}

TimeRow::TimeRow(const QString& title, QWidget* parent) : TimeRow(title, new QTimeEdit, parent)
{
}

TimeRow::TimeRow(const QString& title, QTimeEdit* control, QWidget* parent)
    : FormRow(title, control, parent), edit_(control)
{
    edit_->setAccessibleName(title);
    edit_->setDisplayFormat("HH:mm");
    connect(edit_, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (onPick)
            onPick(time.hour(), time.minute());
    });
}

void TimeRow::showValue(int hour, int minute)
{
    // timeChanged also fires for setTime(), so the blocker keeps a shown time from reaching
    // onPick.
    const QSignalBlocker blocked(edit_);
    edit_->setTime(QTime(hour, minute));
}

} // namespace quorvello
