#include "menubar/statusitem/StatusStrip.h"

#include "menubar/PlainText.h"
#include "menubar/QtScreens.h"
#include "menubar/X11Display.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformwindow_p.h>

#include <cstdint>

namespace quorvello {

namespace {

constexpr int padding = 6;
constexpr int glyphWidth = 18;
constexpr int glyphHeight = 12;

QString qText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

StatusStrip::StatusStrip(Click onClick)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus),
      onClick_(std::move(onClick))
{
    setObjectName("QuorvelloStatusItem");
    setWindowTitle("Quorvello");
    setAttribute(Qt::WA_ShowWithoutActivating);
    // It never takes the focus, and Qt shows a tooltip only for the active window unless told otherwise.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    winId();
    // A dock to a window manager, as panels are: it keeps it where it is put, undecorated and above other windows,
    // and taskbars and pagers leave it out.
    using X11Window = QNativeInterface::Private::QXcbWindow;
    if (auto* x11 = windowHandle()->nativeInterface<X11Window>())
        x11->setWindowType(X11Window::Dock);
    // The display keeps its pixels while another window lies over it: one that passes over it or goes costs no redraw.
    if (xcb_connection_t* connection = X11Display::connection()) {
        const std::uint32_t kept = XCB_BACKING_STORE_WHEN_MAPPED;
        xcb_change_window_attributes(connection, static_cast<xcb_window_t>(winId()), XCB_CW_BACKING_STORE, &kept);
    }
    // At the top right of the space the panels leave, as they come and go.
    followScreen(QGuiApplication::primaryScreen());
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this,
                     [this](QScreen* primary) { followScreen(primary); });
    place();
    show();
}

void StatusStrip::followScreen(QScreen* screen)
{
    QObject::disconnect(followed_);
    if (screen)
        followed_ = QObject::connect(screen, &QScreen::availableGeometryChanged, this, [this] { place(); });
    place();
}

void StatusStrip::showEvent(QShowEvent* event)
{
    // Each time it shows, where it belongs.
    place();
    QWidget::showEvent(event);
}

void StatusStrip::setLook(const StatusLook& look)
{
    if (look == look_)
        return;
    look_ = look;
    setToolTip(PlainText::toolTip(look_.toolTip));
    place();
    update();
}

Placement::Anchor StatusStrip::anchor() const
{
    return {frameGeometry(), Placement::Side::below};
}

QFont StatusStrip::titleFont() const
{
    // The standard size less a point, medium weight; the digits of the fonts used here are all of one width.
    QFont font = QGuiApplication::font();
    if (font.pointSizeF() > 1)
        font.setPointSizeF(font.pointSizeF() - 1);
    font.setWeight(QFont::Medium);
    return font;
}

void StatusStrip::place()
{
    const int textWidth = look_.title.empty() ? 0 : QFontMetrics(titleFont()).horizontalAdvance(qText(look_.title));
    const QSize size(padding + glyphWidth + textWidth + padding, barHeight);
    setFixedSize(size);
    if (const auto at = Placement::topRight(QtScreens::read(), size))
        move(at->topLeft());
}

void StatusStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor ink = palette().windowText().color();
    painter.drawImage(QPointF(padding, (barHeight - glyphHeight) / 2.0),
                      glyph(look_, devicePixelRatioF(), GlyphInk(ink, palette().window().color())));
    if (!look_.title.empty()) {
        painter.setFont(titleFont());
        painter.setPen(ink);
        const QRect textArea(padding + glyphWidth, 0, width() - padding - glyphWidth, barHeight);
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, qText(look_.title));
    }
}

void StatusStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool menu = event->button() == Qt::RightButton
                      || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    if (menu || event->button() == Qt::LeftButton)
        onClick_(menu);
}

} // namespace quorvello
