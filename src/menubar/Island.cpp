/*
 * Opens and closes the notch island as the pointer moves, and keeps its two panels in place.
 * Pointer changes from the hover target and from the model reach pointerOverNotch() and
 * pointerInIsland(), which cancel the pending close or schedule one; collapse() checks both
 * pointer states again before it closes. What the island shows is written to the model, and the
 * display panel takes the pointer from open() until collapse(). place() works out the panels
 * afresh when the screens change.
 */
#include "menubar/Island.h"

#include "menubar/HoverView.h"
#include "menubar/IslandPanel.h"
#include "menubar/IslandView.h"
#include "menubar/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>

namespace quorvello {

namespace {

using namespace std::chrono_literals;

// Leaving the notch and leaving the open island close it after these, unless the pointer comes back.
constexpr Duration afterNotch = 600ms;
constexpr Duration afterIsland = 500ms;
// The buttons go once the close animation is over.
constexpr Duration controlsLinger = 400ms;

QRect onScreen(const DeskRect& rect, double mainBottom)
{
    const DeskRect turned = IslandGeometry::toTopLeft(rect, mainBottom);
    return QRectF(turned.x, turned.y, turned.width, turned.height).toAlignedRect();
}

// The bottom edge of the main screen in the window system's coordinates, about which the island's turn y; 0 without
// screens.
double mainBottom(const Placement::Screens& screens)
{
    const Placement::Screen* primary = Placement::primary(screens);
    return primary ? primary->geometry.y() + primary->geometry.height() : 0;
}

} // namespace

// Two steps, as weak_from_this() gives an empty pointer inside the constructor: callbacks made
// there would never reach the island.
std::shared_ptr<Island> Island::create(AppServices& services, Loop& loop)
{
    auto island = std::make_shared<Island>(Token{}, services, loop);
    island->build();
    return island;
}

Island::Island(Token, AppServices& services, Loop& loop) : services_(services), loop_(loop), model_(loop)
{
}

Island::~Island() = default;

void Island::build()
{
    const std::weak_ptr<Island> weak = weak_from_this();
    model_.onHover = [weak](bool inside) {
        if (auto island = weak.lock())
            island->pointerInIsland(inside);
    };
    model_.setMode = [weak](Mode mode) {
        if (auto island = weak.lock())
            island->switchMode(mode);
    };

    view_ = new IslandView(model_);
    // Above the status bar, the hover target above the display panel, so that the notch always reaches it.
    display_ = std::make_unique<IslandPanel>("IslandDisplay", view_, StaysAbove::statusBar + 1);
    display_->setIgnoresMouse(true);
    // A plain `this` will do here: the view is a child of the display panel, which the island
    // owns.
    view_->onOutline = [this] { display_->setShape(view_->outline()); };
    display_->setShape(view_->outline());

    hoverView_ = new HoverView;
    hoverView_->onChange = [weak](bool inside) {
        if (auto island = weak.lock())
            island->pointerOverNotch(inside);
    };
    hoverTarget_ = std::make_unique<IslandPanel>("IslandHoverTarget", hoverView_, StaysAbove::statusBar + 2);

    watchScreens();
    place();
}

void Island::watchScreens()
{
    const auto replace = [weak = weak_from_this()] {
        if (auto island = weak.lock())
            island->place();
    };
    // The connections below end with this object, so they do not outlive the island.
    screenWatch_ = std::make_unique<QObject>();
    QObject* context = screenWatch_.get();
    const auto follow = [context, replace](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, replace);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context, [follow, replace](QScreen* screen) {
        follow(screen);
        replace();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, replace);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context, replace);
    displayWatch_ = services_.watchDisplays(loop_, replace);
}

std::vector<IslandScreen> Island::screens(const Placement::Screens& shown) const
{
    const auto notches = services_.displayNotches();
    const double bottom = mainBottom(shown);
    std::vector<IslandScreen> result;
    for (const Placement::Screen& screen : shown) {
        const QRect& g = screen.geometry;
        // Example: with the main screen's bottom at 900, a screen at y 0 that is 1080 tall gets y
        // = 900 - 1080 = -180, and its top edge lies at 900.
        const DeskRect frame = IslandGeometry::toTopLeft({double(g.x()), double(g.y()), double(g.width()),
                                                          double(g.height())},
                                                         bottom);
        // Screens and notches are paired by position, so both lists must be in the same order; a
        // screen past the end of the notches has none.
        const std::size_t n = result.size();
        result.push_back(IslandScreen::withNotch(frame, n < notches.size() ? notches[n] : std::nullopt,
                                                 screen.primary));
    }
    return result;
}

void Island::place()
{
    const Placement::Screens shown = QtScreens::read();
    const IslandPlacement placement = IslandGeometry::place(screens(shown), statusBar);
    model_.hasNotch = placement.hasNotch;
    hoverTarget_->setOrdered(placement.hasNotch && enabled_);
    model_.notchSize = IslandModel::Size{placement.notch.width, placement.notch.height};
    const double bottom = mainBottom(shown);
    // Example: one screen of 1440 × 900 without a notch has its strip at x 630, y 876. The display
    // panel gets x 520, y 768, which turns into y = 900 - (768 + 132) = 0, the top of the screen.
    display_->place(onScreen(placement.display, bottom));
    hoverTarget_->place(onScreen(placement.hoverTarget, bottom));
    hoverTarget_->setShape(IslandView::closedOutline(QSizeF(placement.notch.width, placement.notch.height)));
}

void Island::setEnabled(bool on)
{
    enabled_ = on;
    display_->setOrdered(on);
    hoverTarget_->setOrdered(on && model_.hasNotch.get());
}

void Island::pointerOverNotch(bool inside)
{
    // Kept up to date even while the island is off, since collapse() relies on it.
    overNotch_ = inside;
    if (!enabled_)
        return;
    if (!inside) {
        scheduleCollapse(afterNotch);
        return;
    }
    collapseWork_.cancel();
    model_.title = services_.statusLine();
    model_.subtitle = services_.lidClosed() ? "Lid closed" : batteryHint();
    model_.glow = services_.holding();
    model_.showControls = true;
    open();
}

void Island::pointerInIsland(bool inside)
{
    // Going from the island onto the notch also counts as leaving the island; the close is then
    // left to pointerOverNotch().
    if (inside)
        collapseWork_.cancel();
    else if (!overNotch_)
        scheduleCollapse(afterIsland);
}

void Island::switchMode(Mode mode)
{
    if (mode == Mode::on) {
        services_.stayAwake(std::nullopt);
    } else {
        // The mode is changed in a copy of the current configuration, so its other settings are
        // kept.
        Config config = services_.config();
        config.mode = mode;
        services_.apply(std::move(config), true);
    }
    model_.title = services_.statusLine();
    if (const auto unsaved = services_.unsavedSettings())
        model_.subtitle = *unsaved;
}

std::string Island::batteryHint() const
{
    const auto battery = services_.battery();
    if (!battery)
        return "";
    if (battery->onAC)
        return "On power";
    return std::to_string(battery->percent) + "% battery";
}

// Schedules no close of its own: a caller that opens the island without the pointer has to follow
// up with scheduleCollapse().
void Island::open()
{
    model_.mode = services_.config().mode;
    display_->setIgnoresMouse(false);
    model_.open = true;
}

void Island::scheduleCollapse(Duration after)
{
    collapseWork_.cancel();
    collapseWork_ = loop_.after(after, [weak = weak_from_this()] {
        if (auto island = weak.lock())
            island->collapse();
    });
}

void Island::collapse()
{
    // Nothing is retried here: while the island is enabled, the pointer's next leave schedules the
    // close again.
    if (model_.pointerInside.get() || overNotch_)
        return;
    model_.open = false;
    display_->setIgnoresMouse(true);
    // The check of `open` keeps the buttons of an island that was opened again within these 400
    // ms.
    loop_.after(controlsLinger, [weak = weak_from_this()] {
        auto island = weak.lock();
        if (island && !island->model_.open.get())
            island->model_.showControls = false;
    });
}

} // namespace quorvello
