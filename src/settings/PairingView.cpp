/*
 * Builds the form that pairs a phone and turns the pairing link into an image to scan. The
 * constructor lays the widgets out once from the link and key, which then stay fixed, so another
 * pairing needs another view. While the view shows, it filters the events of its window so that
 * Return can reach Done; showing installs that filter and hiding removes it. KeyLabel shortens the
 * key to the width it is given, and PairingCode paints the image at a fixed size.
 */
#include "settings/PairingView.h"

#include <qrencode.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

namespace quorvello {

namespace {

constexpr int spacing = 10;
constexpr int verticalInset = 8;
// Clipboard managers that honour this keep no history of the data.
constexpr const char* secretHint = "x-kde-passwordManagerHint";

// The library allocates the code, so it goes back through QRcode_free, not delete.
struct FreeCode {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The keypad's Enter carries KeypadModifier, so that one is masked out; with Shift, Control or
// another modifier held, the key does not count.
bool isReturn(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

std::optional<QImage> PairingView::qr(const std::string& link)
{
    // The length is passed beside the bytes, and version 0 lets the library pick the smallest code
    // that holds them.
    const std::unique_ptr<QRcode, FreeCode> code(QRcode_encodeData(
        static_cast<int>(link.size()), reinterpret_cast<const unsigned char*>(link.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return std::nullopt;
    const int width = code->width;
    // One pixel stands for one module at first. The low bit of each data byte is 1 for a dark
    // module, and as an index into the colour table 0 gives white and 1 black. Scaling without
    // interpolation then makes hard-edged squares: 33 modules become 330 pixels a side.
    QImage modules(width, width, QImage::Format_Mono);
    modules.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            modules.setPixel(x, y, code->data[y * width + x] & 1);
    QImage scaled = modules.scaled(width * moduleScale, width * moduleScale, Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
    if (scaled.isNull())
        return std::nullopt;
    return scaled;
}

PairingView::PairingView(std::optional<std::string> link, std::string key, std::function<void()> done,
                         QWidget* parent)
    : QWidget(parent),
      link_(std::move(link)),
      key_(std::move(key)),
      copy_(new Button("Copy", Button::Style::bordered, Button::Size::small)),
      done_(new Button("Done", Button::Style::prominent))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalInset, 0, verticalInset);
    column->setSpacing(spacing);
    const auto centred = [column](QWidget* widget) { column->addWidget(widget, 0, Qt::AlignHCenter); };

    if (auto image = link_ ? qr(*link_) : std::nullopt) {
        centred(new PairingCode(std::move(*image)));
        auto* scan = new TextLabel("Scan with the Quorvello app or your phone's camera.", TextStyle::callout,
                                   Tone::secondary);
        scan->setAlignment(Qt::AlignHCenter);
        scan->setWordWrap(true);
        column->addWidget(scan);
    }

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyRow->addWidget(new KeyLabel(text(key_)), 1, Qt::AlignVCenter);
    keyRow->addWidget(copy_, 0, Qt::AlignVCenter);
    column->addLayout(keyRow);

    auto* warning = new TextLabel("Anyone with this code can control this Mac.", TextStyle::caption, Tone::secondary);
    warning->setAlignment(Qt::AlignHCenter);
    warning->setWordWrap(true);
    column->addWidget(warning);
    centred(done_);

    connect(copy_, &QAbstractButton::clicked, this, [this] { copyToClipboard(); });
    connect(done_, &QAbstractButton::clicked, this, [done = std::move(done)] { done(); });
}

PairingView::~PairingView()
{
    // The QPointer reads null when the window was destroyed before this view.
    if (window_)
        window_->removeEventFilter(this);
}

void PairingView::copyToClipboard() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text(link_.value_or(key_)));
    data->setData(secretHint, "secret");
    // The clipboard takes ownership of the data here.
    clipboard->setMimeData(data);
}

void PairingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view may come up in another window than before, so the filter moves to the one it is in
    // now.
    if (window_ != window()) {
        if (window_)
            window_->removeEventFilter(this);
        window_ = window();
        window_->installEventFilter(this);
    }
}

void PairingView::hideEvent(QHideEvent* event)
{
    if (window_)
        window_->removeEventFilter(this);
    window_ = nullptr;
    QWidget::hideEvent(event);
}

// A key that no control took travels up to the window, where this sees it: a text field's Return does its own
// work first and then lets the key go on, as buttons and switches do.
bool PairingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::KeyPress && isVisible() && done_->isEnabled()
        && isReturn(static_cast<const QKeyEvent&>(*event))) {
        // The click can hide this view, and hideEvent then clears window_, so nothing of the view
        // is used after it; true keeps the key from going further.
        done_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

KeyLabel::KeyLabel(const QString& key, QWidget* parent) : QLabel(parent), key_(key)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(TextStyles::font(TextStyle::caption).pixelSize());
    setFont(mono);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAccessibleName(key_);
    setText(key_);
}

QSize KeyLabel::minimumSizeHint() const
{
    // Asking for no more than an ellipsis lets a layout squeeze the label below the key's full
    // length; resizeEvent then shortens the text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

void KeyLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The cut starts from the whole key, not from the text on show, so widening brings characters
    // back. Setting only a text that differs avoids needless layout work during a resize.
    const QString shown = fontMetrics().elidedText(key_, Qt::ElideMiddle, contentsRect().width());
    if (shown != text())
        setText(shown);
}

PairingCode::PairingCode(QImage code, QWidget* parent) : QWidget(parent), code_(std::move(code))
{
    setFixedSize(sizeHint());
    setAccessibleName("Pairing QR code");
}

QSize PairingCode::sizeHint() const
{
    // 180 for the code and 10 of white on either side make 200.
    const int side = PairingView::codePoints + 2 * PairingView::codePadding;
    return {side, side};
}

void PairingCode::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Antialiasing serves the card's round corners and goes off again before the code is drawn.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), PairingView::codeCorner, PairingView::codeCorner);
    painter.fillPath(card, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect frame(PairingView::codePadding, PairingView::codePadding, PairingView::codePoints,
                      PairingView::codePoints);
    painter.drawImage(frame, code_);
}

} // namespace quorvello
