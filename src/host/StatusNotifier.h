#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvello {

// The desktop's tray over the session bus: panels that show the items programs offer on the bus as icons, reached
// through a watcher that items register with. The watcher may start after the program, end and start again, and
// tells whether any panel shows its items at all; a panel takes pictures of the icon, and tells of a click on it
// with the point of the screen where it was.
class StatusNotifier {
public:
    // A picture of the icon: rows from the top, each pixel 0xAARRGGBB, its colour not multiplied by its alpha.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;

        bool operator==(const Picture&) const = default;
    };
    // What the item shows: pictures of its icon, one for each size a panel may ask for (a panel takes the one that
    // suits it, or scales one), its title and its tooltip (plain text).
    struct Look {
        std::vector<Picture> pictures;
        std::string title;
        std::string toolTip;

        bool operator==(const Look&) const = default;
    };
    // What the item is told.
    struct Calls {
        // A panel began to show the item, or ceased to, or the item began or ended asking whether one does.
        std::function<void()> shownChanged;
        // The item was clicked at that point of the screen (in the screen's pixels): with the secondary or middle
        // button when `menu`, else with the primary one.
        std::function<void(int x, int y, bool menu)> clicked;
    };

    // The item on the bus: offered to every watcher that runs while it lives, and gone from them once it goes.
    class Item : public Registration {
    public:
        // Whether a panel shows it now: a watcher runs that took it in and has a panel.
        virtual bool shown() const = 0;
        // Whether it is asking a watcher that came, or told of a panel coming or going, whether it has a panel. An
        // icon shown elsewhere meanwhile may soon be shown twice.
        virtual bool asking() const = 0;
        virtual void setLook(const Look& look) = 0;
    };

    virtual ~StatusNotifier() = default;

    // Offers an item on the bus, told of its calls on the loop's thread; nothing when the bus cannot be reached.
    virtual std::unique_ptr<Item> offer(Loop& loop, Look look, Calls calls) = 0;
};

// The tray of a role that shows no icon (the command-line roles): nothing is offered.
class NoStatusNotifier final : public StatusNotifier {
public:
    std::unique_ptr<Item> offer(Loop&, Look, Calls) override { return nullptr; }
};

} // namespace quorvello
