#include "menubar/statusitem/BusStatusItem.h"

#include "host/Host.h"
#include "menubar/ShownMenu.h"
#include "menubar/X11Display.h"
#include "menubar/statusitem/ClickedPanel.h"
#include "menubar/statusitem/TrayReading.h"
#include "menubar/statusitem/GlyphInk.h"
#include "menubar/statusitem/TrayGlyph.h"

#include <QGuiApplication>
#include <QPainter>

namespace quorvello {

namespace {

// The glyph's size in points with a point of keyline round it, which the picture's pixels are shared out over.
constexpr double glyphPoints = 20;
// How much smaller a glyph that does not fit is drawn at each try.
constexpr double step = 0.05;

// The glyph drawn as large as fits a square of `size` pixels, centred on whole pixels.
StatusNotifier::Picture picture(const StatusLook& look, const GlyphInk& ink, int size)
{
    QImage glyph;
    for (double ratio = size / glyphPoints; ratio > step; ratio -= step) {
        glyph = TrayGlyph::image(look.state, look.lidAngle, ratio, ink);
        if (glyph.width() <= size && glyph.height() <= size)
            break;
    }
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    glyph.setDevicePixelRatio(1);
    painter.drawImage((size - glyph.width()) / 2, (size - glyph.height()) / 2, glyph);
    painter.end();
    StatusNotifier::Picture picture{.width = size, .height = size, .pixels = {}};
    picture.pixels.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(square.constScanLine(y));
        picture.pixels.insert(picture.pixels.end(), row, row + size);
    }
    return picture;
}

} // namespace

BusStatusItem::BusStatusItem(Loop& loop, Click onClick, Menu menu, std::function<void()> panelChanged)
    : panelColour_([this] { return readPanel(); }, [this] { redraw(); }), makeMenu_(std::move(menu))
{
    auto clicked = [this, onClick = std::move(onClick)](int x, int y, bool menu) {
        // A panel that tells no point tells (0, 0).
        clicked_ = ClickedPanel::after(x == 0 && y == 0 ? std::nullopt : std::optional(QPoint(x, y)));
        panelColour_.again();
        // The keys held are those of the click, as the display has them.
        onClick(menu || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    };
    // A panel that comes may be of another colour.
    auto panelCame = [this, panelChanged = std::move(panelChanged)] {
        panelColour_.again();
        panelChanged();
    };
    item_ = Host::current().statusNotifier->offer(loop, texts(),
                                                  {.panelChanged = std::move(panelCame),
                                                   .clicked = std::move(clicked),
                                                   .pictures = [this] { return drawn(); },
                                                   .menu = [this] { return menuItems(); },
                                                   .chosen = [this](const auto& place) { choose(place); }});
}

const std::vector<int>& BusStatusItem::sizes()
{
    static const std::vector<int> sizes{16, 22, 24, 32, 44};
    return sizes;
}

std::vector<StatusNotifier::Picture> BusStatusItem::pictures(const StatusLook& look, const GlyphInk& ink)
{
    std::vector<StatusNotifier::Picture> pictures;
    for (const int size : sizes())
        pictures.push_back(picture(look, ink, size));
    return pictures;
}

StatusNotifier::Texts BusStatusItem::texts() const
{
    return {.title = "Quorvello", .toolTip = look_.toolTip};
}

const std::vector<StatusNotifier::Picture>& BusStatusItem::drawn()
{
    if (!pictures_) {
        const std::optional<QColor>& panel = panelColour_.judged();
        pictures_ = pictures(look_, GlyphInk::forTray(panel, panel, std::nullopt, desktop_));
        // A panel that reads them shows them: until its colour is known, it is read as the panel shows them.
        if (!panel)
            panelColour_.again();
    }
    return *pictures_;
}

std::optional<std::optional<QColor>> BusStatusItem::readPanel() const
{
    xcb_connection_t* connection = X11Display::connection();
    const auto area = connection ? ClickedPanel::panelOf(anchor()) : std::nullopt;
    if (!area)
        return std::nullopt;
    return TrayReading::colourOf(connection, *area);
}

std::vector<MenuItem> BusStatusItem::menuItems()
{
    menu_ = makeMenu_();
    return menu_ ? ShownMenu::items(*menu_) : std::vector<MenuItem>{};
}

void BusStatusItem::choose(const std::vector<std::size_t>& place)
{
    if (QAction* item = menu_ ? ShownMenu::at(*menu_, place) : nullptr)
        item->trigger();
}

void BusStatusItem::redraw()
{
    pictures_.reset();
    if (item_)
        item_->iconChanged();
}

void BusStatusItem::setLook(const StatusLook& look)
{
    if (look == look_)
        return;
    const StatusLook before = std::exchange(look_, look);
    if (item_)
        item_->setTexts(texts());
    if (look_.state != before.state || look_.lidAngle != before.lidAngle)
        redraw();
}

void BusStatusItem::setDesktopScheme(ColourScheme scheme)
{
    if (scheme == desktop_)
        return;
    desktop_ = scheme;
    redraw();
}

StatusNotifier::Panel BusStatusItem::panel() const
{
    return item_ ? item_->panel() : StatusNotifier::Panel::none;
}

Placement::Anchor BusStatusItem::anchor() const
{
    return clicked_ ? *clicked_ : ClickedPanel::beforeClick();
}

} // namespace quorvello
