/*
 * Draws an island that grows between a notch and a panel, driven by one number, progress_. A
 * change in the model runs read(), which copies its values to the widgets and, when open flips,
 * starts the turn or jumps to its end. Each step goes through setProgress() to arrange(), which
 * places the body and content, asks for a repaint and calls onOutline. frame(), opacity() and
 * outline() are computed from progress_ and the model at each call, so what is painted and what is
 * reported agree.
 */
#include "menubar/IslandView.h"

#include "menubar/Controls.h"
#include "menubar/IslandButton.h"
#include "menubar/IslandGeometry.h"
#include "menubar/NotchShape.h"
#include "menubar/QuorvelloMark.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvello {

namespace {

constexpr double openWidth = IslandGeometry::panelWidth;
constexpr double heightWithControls = IslandGeometry::panelHeight;
constexpr double heightWithoutControls = 88;
constexpr NotchShape closedShape{10, 6};
constexpr NotchShape openShape{26, 10};
// The springs' response times, in milliseconds.
constexpr int openingResponse = 450;
constexpr int closingResponse = 380;
constexpr int sidePadding = 22;
constexpr double subtitleOpacity = 0.6;
constexpr std::array modes{Mode::off, Mode::auto_, Mode::on};

double between(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

QString qText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

IslandView::IslandView(IslandModel& model, QWidget* parent)
    : QWidget(parent), model_(model), body_(new QWidget(this)), content_(new QWidget(body_)),
      fade_(new QGraphicsOpacityEffect(content_)), mark_(new QuorvelloMark(1, false, Qt::white)),
      title_(new TextLabel("", TextStyle::headline)), subtitle_(new TextLabel("", TextStyle::subheadline)),
      controls_(new QWidget)
{
    setObjectName("IslandView");
    setAttribute(Qt::WA_TranslucentBackground);
    resize(static_cast<int>(openWidth), static_cast<int>(heightWithControls));
    body_->setObjectName("Island");
    // The view itself keeps the full open size, so the pointer is watched on the body, which is
    // only as large as the island.
    body_->installEventFilter(this);

    mark_->setFixedSize(30, 22);
    title_->setInk(QColor(Qt::white));
    title_->setWeight(QFont::DemiBold);
    QColor faded = Qt::white;
    faded.setAlphaF(subtitleOpacity);
    subtitle_->setInk(faded);
    // Cut short at the island's edge: the title on one line, the subtitle on two, where a warning that the settings
    // could not be saved says what follows in a second sentence.
    title_->setOneLine();
    subtitle_->setMostLines(2);
    // An ignored width hint keeps a long text from widening the header: the layout alone decides
    // the width, and the text is cut to it.
    for (TextLabel* line : {title_, subtitle_})
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(mark_, 0, Qt::AlignVCenter);
    header->addLayout(texts, 1);

    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const Mode mode = modes[i];
        buttons_[i] = new IslandButton(qText(std::string(shownName(mode))));
        row->addWidget(buttons_[i], 1);
        connect(buttons_[i], &QAbstractButton::clicked, this, [this, mode] {
            model_.setMode(mode);
            model_.mode = mode;
            for (std::size_t j = 0; j < modes.size(); ++j)
                buttons_[j]->setSelected(modes[j] == mode);
        });
    }

    auto* column = new QVBoxLayout(content_);
    column->setSpacing(12);
    column->addStretch();
    column->addLayout(header);
    column->addWidget(controls_);
    column->addStretch();
    content_->setGraphicsEffect(fade_);

    turning_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&turning_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });

    modelObserver_ = model_.subscribe([this] { read(); });
    // Needs the widgets and content_'s layout made above, since read() ends in arrange().
    read();
    setProgress(shownOpen_ ? 1 : 0);
}

void IslandView::setAnimated(bool animated)
{
    animated_ = animated;
    if (!animated && turning_.state() == QAbstractAnimation::Running) {
        // A stopped turn leaves progress_ part way; shownOpen_ already holds the state it was
        // heading for, so that end is taken.
        turning_.stop();
        setProgress(shownOpen_ ? 1 : 0);
    }
}

void IslandView::read()
{
    title_->setText(qText(model_.title.get()));
    subtitle_->setText(qText(model_.subtitle.get()));
    mark_->setGlow(model_.glow.get());
    controls_->setVisible(model_.showControls.get());
    for (std::size_t i = 0; i < modes.size(); ++i)
        buttons_[i]->setSelected(modes[i] == model_.mode.get());

    const bool open = model_.open.get();
    // Compared with what was last shown, so that a new title or glow does not restart a running
    // turn.
    if (open != shownOpen_) {
        shownOpen_ = open;
        turning_.stop();
        if (animated_) {
            turning_.setDuration(open ? openingResponse : closingResponse);
            // Starts from where the island is now: opened to 0.6 and then closed, it runs from 0.6
            // to 0 without a jump, still over the full 380 ms.
            turning_.setStartValue(progress_);
            turning_.setEndValue(open ? 1.0 : 0.0);
            turning_.start();
        } else {
            setProgress(open ? 1 : 0);
        }
    }
    // Needed even when open has not changed: a new notch size or showControls alters the frame at
    // the same progress_.
    arrange();
}

void IslandView::setProgress(double progress)
{
    progress_ = progress;
    arrange();
}

QRectF IslandView::frame() const
{
    const IslandModel::Size notch = model_.notchSize.get();
    const double openHeight = model_.showControls.get() ? heightWithControls : heightWithoutControls;
    // With a notch 200 wide and progress_ at 0.5 the width is 300 and the left edge (400 - 300) /
    // 2 = 50, so the island stays centred.
    const double width = between(notch.width, openWidth, progress_);
    const double height = between(notch.height, openHeight, progress_);
    return {(openWidth - width) / 2, 0, width, height};
}

double IslandView::opacity() const
{
    // With a notch the closed island stays black over it; without one it fades with progress_ and
    // is gone at 0.
    return model_.hasNotch.get() ? 1 : progress_;
}

QPainterPath IslandView::outline() const
{
    if (opacity() <= 0)
        return {};
    const NotchShape shape{between(closedShape.bottomRadius, openShape.bottomRadius, progress_),
                           between(closedShape.topRadius, openShape.topRadius, progress_)};
    return shape.path(frame());
}

QPainterPath IslandView::closedOutline(const QSizeF& notch)
{
    return closedShape.path(QRectF(QPointF(), notch));
}

void IslandView::arrange()
{
    const QRect body = frame().toAlignedRect();
    body_->setGeometry(body);
    // The content keeps the open island's size, centred at the top of the island, which clips it while it grows.
    const double notchHeight = model_.notchSize->height;
    const int openHeight = static_cast<int>(model_.showControls.get() ? heightWithControls : heightWithoutControls);
    content_->layout()->setContentsMargins(sidePadding, static_cast<int>(notchHeight + 2), sidePadding, 0);
    // The left edge is negative while the body is narrower than the open island: at a body width
    // of 300 the content starts at -50 and shows its middle part.
    content_->setGeometry((body.width() - static_cast<int>(openWidth)) / 2, 0, static_cast<int>(openWidth), openHeight);
    // shownOpen_ covers the first moment of opening, when progress_ is still 0; progress_ covers
    // closing, until the fade has ended.
    content_->setVisible(shownOpen_ || progress_ > 0);
    fade_->setOpacity(progress_);
    update();
    onOutline();
}

void IslandView::paintEvent(QPaintEvent*)
{
    const QPainterPath path = outline();
    if (path.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.fillPath(path, Qt::black);
}

bool IslandView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool inside = event->type() == QEvent::Enter;
        // Written before onHover runs; the event is only observed, and the base class decides the
        // result.
        model_.pointerInside = inside;
        model_.onHover(inside);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvello
