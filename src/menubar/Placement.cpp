#include "menubar/Placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvello::Placement {

namespace {

// How far the point lies from the rectangle, squared; 0 inside it. Told points may be anything a peer sends.
long long distance(const QRect& rect, QPoint point)
{
    const long long dx = std::max({static_cast<long long>(rect.left()) - point.x(), 0LL,
                                   static_cast<long long>(point.x()) - rect.right()});
    const long long dy = std::max({static_cast<long long>(rect.top()) - point.y(), 0LL,
                                   static_cast<long long>(point.y()) - rect.bottom()});
    return dx * dx + dy * dy;
}

// The screen whose rectangle (`of`) holds the point, else the nearest.
template <typename Of>
const Screen* nearest(const Screens& screens, QPoint point, Of of)
{
    const auto closer = [&](const Screen& a, const Screen& b) { return distance(of(a), point) < distance(of(b), point); };
    const auto found = std::min_element(screens.begin(), screens.end(), closer);
    return found == screens.end() ? nullptr : &*found;
}

// The whole number at or below the value, within an int's range.
int whole(double value)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::floor(value), lowest, highest));
}

// The value moved into [low, high]; to low where that is empty.
long long keptIn(long long value, long long low, long long high)
{
    return std::max(low, std::min(value, high));
}

// The side of the panel that faces the middle of its screen: the lower of one across the upper half of the screen,
// the upper of one across the lower half, the right of one down the left half, the left of one down the right half.
Side inward(const Screens& screens, const QRect& panel)
{
    const Screen* screen = screenAt(screens, panel.center());
    const QPoint middle = screen ? screen->geometry.center() : panel.center();
    if (panel.width() >= panel.height())
        return panel.center().y() <= middle.y() ? Side::below : Side::above;
    return panel.center().x() <= middle.x() ? Side::right : Side::left;
}

// Hung from the panel's inner edge, across the panel at the point along it.
Anchor beside(const Screens& screens, const QRect& panel, QPoint point)
{
    const Side side = inward(screens, panel);
    if (side == Side::below || side == Side::above)
        return {QRect(std::clamp(point.x(), panel.left(), panel.right()), panel.top(), 1, panel.height()), side};
    return {QRect(panel.left(), std::clamp(point.y(), panel.top(), panel.bottom()), panel.width(), 1), side};
}

// Hung from the rectangle itself: below it in the upper half of its screen, above it in the lower.
Anchor at(const Screens& screens, const QRect& rect)
{
    const Screen* screen = screenAt(screens, rect.center());
    const bool upper = !screen || rect.center().y() <= screen->geometry.center().y();
    return {rect, upper ? Side::below : Side::above};
}

} // namespace

QRect Screen::pixels() const
{
    return {geometry.topLeft(), geometry.size() * ratio};
}

QPoint fromPixels(const Screens& screens, QPoint pixel)
{
    const Screen* screen = nearest(screens, pixel, [](const Screen& s) { return s.pixels(); });
    if (!screen)
        return pixel;
    const QPoint corner = screen->geometry.topLeft();
    return {whole(corner.x() + (static_cast<double>(pixel.x()) - corner.x()) / screen->ratio),
            whole(corner.y() + (static_cast<double>(pixel.y()) - corner.y()) / screen->ratio)};
}

QRect fromPixels(const Screens& screens, const QRect& pixels)
{
    const Screen* screen = nearest(screens, pixels.topLeft(), [](const Screen& s) { return s.pixels(); });
    const double ratio = screen ? screen->ratio : 1;
    // A window of a pixel covers a unit at least.
    return {fromPixels(screens, pixels.topLeft()), (pixels.size() / ratio).expandedTo(QSize(1, 1))};
}

const Screen* primary(const Screens& screens)
{
    const auto found = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.primary; });
    if (found != screens.end())
        return &*found;
    return screens.empty() ? nullptr : &screens.front();
}

const Screen* screenAt(const Screens& screens, QPoint point)
{
    return nearest(screens, point, [](const Screen& s) { return s.geometry; });
}

QRect workArea(const Screen& screen, QSize size)
{
    const QRect inside = screen.available & screen.geometry;
    const bool holds = !inside.isEmpty() && inside.width() >= size.width() && inside.height() >= size.height();
    return holds ? inside : screen.geometry;
}

std::optional<QRect> workAreaAt(const Screens& screens, QPoint point, QSize size)
{
    const Screen* screen = screenAt(screens, point);
    return screen ? std::optional(workArea(*screen, size)) : std::nullopt;
}

const Panel* panelAt(const Panels& panels, QPoint point)
{
    const auto found =
        std::find_if(panels.begin(), panels.end(), [point](const Panel& panel) { return panel.rect.contains(point); });
    return found == panels.end() ? nullptr : &*found;
}

std::optional<Anchor> besidePanel(const Screens& screens, const Panels& panels, QPoint point)
{
    const Panel* panel = panelAt(panels, point);
    return panel ? std::optional(beside(screens, panel->rect, point)) : std::nullopt;
}

Anchor clicked(const Screens& screens, const Panels& panels, std::optional<QPoint> told, QPoint pointer)
{
    const Panel* toldPanel = told ? panelAt(panels, *told) : nullptr;
    if (toldPanel) {
        // Near: as far from the pointer as the panel is thick at most, the icon's reach.
        const long long reach = std::min(toldPanel->rect.width(), toldPanel->rect.height());
        if (distance(QRect(pointer, QSize(1, 1)), *told) <= reach * reach)
            return beside(screens, toldPanel->rect, *told);
    }
    if (const auto pointers = besidePanel(screens, panels, pointer))
        return *pointers;
    if (toldPanel)
        return beside(screens, toldPanel->rect, *told);
    return at(screens, QRect(told.value_or(pointer), QSize(1, 1)));
}

Anchor beforeClick(const Screens& screens, const Panels& panels)
{
    const Screen* main = primary(screens);
    if (!main)
        return {};
    const QPoint corner = main->geometry.topRight();
    const bool trayKnown = std::any_of(panels.begin(), panels.end(), [](const Panel& p) { return p.holdsTray; });
    const Panel* chosen = nullptr;
    for (const Panel& panel : panels)
        if ((panel.holdsTray || !trayKnown)
            && (!chosen || distance(panel.rect, corner) < distance(chosen->rect, corner)))
            chosen = &panel;
    if (chosen)
        return beside(screens, chosen->rect, corner);
    const QRect work = workArea(*main, QSize(1, 1));
    return {QRect(work.right(), work.top() - 1, 1, 1), Side::below};
}

Anchor around(const Screens& screens, const Panels& panels, const QRect& item)
{
    if (const auto anchor = besidePanel(screens, panels, item.center()))
        return *anchor;
    return at(screens, item);
}

QRect place(const Screens& screens, const Anchor& anchor, QSize size)
{
    const QRect& rect = anchor.rect;
    const QPoint middle = rect.center();
    const long long width = size.width();
    const long long height = size.height();
    long long x = middle.x() - width / 2;
    long long y = middle.y() - height / 2;
    switch (anchor.side) {
    case Side::below:
        y = rect.bottom() + 1LL;
        break;
    case Side::above:
        y = rect.top() - height;
        break;
    case Side::right:
        x = rect.right() + 1LL;
        break;
    case Side::left:
        x = rect.left() - width;
        break;
    }
    if (const auto area = workAreaAt(screens, middle, size)) {
        x = keptIn(x, area->left(), area->right() + 1LL - width);
        y = keptIn(y, area->top(), area->bottom() + 1LL - height);
    }
    return {whole(static_cast<double>(x)), whole(static_cast<double>(y)), size.width(), size.height()};
}

std::optional<QRect> topRight(const Screens& screens, QSize size)
{
    const Screen* main = primary(screens);
    if (!main)
        return std::nullopt;
    const QRect work = workArea(*main, size);
    return QRect(QPoint(std::max(work.left(), work.right() + 1 - size.width()), work.top()), size);
}

} // namespace quorvello::Placement
