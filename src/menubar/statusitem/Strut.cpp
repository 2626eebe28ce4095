#include "menubar/statusitem/Strut.h"

#include "menubar/X11Display.h"

#include <QScreen>

#include <array>
#include <cstdint>

namespace quorvello {

namespace {

// The two properties' atoms, interned once.
struct StrutAtoms {
    xcb_atom_t partial = XCB_ATOM_NONE;
    xcb_atom_t whole = XCB_ATOM_NONE;
};

const StrutAtoms& strutAtoms(xcb_connection_t* connection)
{
    static const StrutAtoms atoms = [connection] {
        const auto interned = X11Display::atoms(connection, {"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
        return StrutAtoms{interned[0], interned[1]};
    }();
    return atoms;
}

// Where the window is in the display's pixels, as the window manager counts them: each screen keeps its corner where it
// is and scales what lies right and below.
QRect inPixels(const QWidget& window)
{
    const QRect placed = window.frameGeometry();
    const QScreen* screen = window.screen();
    if (!screen)
        return placed;
    const QPoint corner = screen->geometry().topLeft();
    const double ratio = screen->devicePixelRatio();
    return QRect(corner + (placed.topLeft() - corner) * ratio, placed.size() * ratio);
}

// Writes the two properties of the window: the lines from the screen's top edge down to the lower edge of `lines`, over
// its columns; deletes them for none.
void write(const QWidget& window, std::optional<QRect> lines)
{
    xcb_connection_t* connection = X11Display::connection();
    if (!connection)
        return;
    const StrutAtoms& atoms = strutAtoms(connection);
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    std::array<std::uint32_t, 12> partial{};
    std::array<std::uint32_t, 4> whole{};
    if (lines) {
        // Left, right, top and bottom, then where each reaches along its edge: the top's from its first column to its
        // last.
        partial[2] = whole[2] = static_cast<std::uint32_t>(lines->bottom() + 1);
        partial[8] = static_cast<std::uint32_t>(lines->left());
        partial[9] = static_cast<std::uint32_t>(lines->right());
    }
    X11Display::setProperty(connection, id, atoms.partial, XCB_ATOM_CARDINAL,
                            lines ? std::span<const std::uint32_t>(partial) : std::span<const std::uint32_t>());
    X11Display::setProperty(connection, id, atoms.whole, XCB_ATOM_CARDINAL,
                            lines ? std::span<const std::uint32_t>(whole) : std::span<const std::uint32_t>());
    xcb_flush(connection);
}

} // namespace

void Strut::keep(const QWidget& window)
{
    const QRect placed = window.frameGeometry();
    if (kept_ == placed)
        return;
    kept_ = placed;
    write(window, inPixels(window));
}

void Strut::release(const QWidget& window)
{
    if (!kept_)
        return;
    kept_.reset();
    write(window, std::nullopt);
}

QRect Strut::unkept(const QRect& workArea) const
{
    QRect area = workArea;
    if (kept_ && workArea.top() == kept_->bottom() + 1)
        area.setTop(kept_->top());
    return area;
}

} // namespace quorvello
