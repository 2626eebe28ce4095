#pragma once

#include "core/Loop.h"
#include "host/MenuItem.h"
#include "host/Registration.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvello {

// The desktop's tray over the session bus: panels that show the items programs offer on the bus as icons, reached
// through a watcher that items register with. The watcher may start after the program, end and start again, and
// tells whether any panel shows its items at all; a panel takes pictures of the icon, shows the item's menu, and tells
// of a click on it with a point of the screen near where it was.
class StatusNotifier {
public:
    // A picture of the icon: rows from the top, each pixel 0xAARRGGBB, its colour not multiplied by its alpha.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;

        bool operator==(const Picture&) const = default;
    };
    // What the item shows besides its pictures: its title and its tooltip (plain text).
    struct Texts {
        std::string title;
        std::string toolTip;

        bool operator==(const Texts&) const = default;
    };
    // Whether a panel shows the item: none does (no watcher runs, or it has no panel, or the bus is gone); the item is
    // asking a watcher that came, or told of a panel coming or going, whether it has one (an icon shown elsewhere
    // meanwhile may soon be shown twice); or one does.
    enum class Panel { none, asking, shows };
    // What the item is told, each on the loop's thread.
    struct Calls {
        // panel() changed.
        std::function<void()> panelChanged;
        // The item was clicked at the point the panel told, in the panel's own units (which need not be the screen's
        // pixels): with the secondary or middle button when `menu`, else with the primary one.
        std::function<void(int x, int y, bool menu)> clicked;
        // The pictures of the icon as it is now, one for each size a panel may take: asked for when a panel reads
        // them, once after each iconChanged().
        std::function<std::vector<Picture>()> pictures;
        // The item's menu as it is now, asked for each time a panel is about to show it: nothing in it changes while
        // it shows.
        std::function<std::vector<MenuItem>()> menu;
        // The item at that place of the menu last asked for was chosen: its index among the menu's items, then among
        // its submenu's, and so on.
        std::function<void(const std::vector<std::size_t>& place)> chosen;
    };

    // The item on the bus: offered to every watcher that runs while it lives, and gone from them once it goes.
    class Item : public Registration {
    public:
        virtual Panel panel() const = 0;
        virtual void setTexts(const Texts& texts) = 0;
        // The pictures changed: a panel that shows the item is told to read them again.
        virtual void iconChanged() = 0;
    };

    virtual ~StatusNotifier() = default;

    // Offers an item on the bus; nothing when the bus cannot be reached.
    virtual std::unique_ptr<Item> offer(Loop& loop, Texts texts, Calls calls) = 0;
};

// The tray of a role that shows no icon (the command-line roles): nothing is offered.
class NoStatusNotifier final : public StatusNotifier {
public:
    std::unique_ptr<Item> offer(Loop&, Texts, Calls) override { return nullptr; }
};

} // namespace quorvello
