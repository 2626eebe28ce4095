#pragma once

#include "host/SessionBus.h"
#include "host/StatusNotifier.h"
#include "hostlinux/BusDriver.h"
#include "hostlinux/BusMenu.h"
#include "hostlinux/BusPeers.h"

#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The item of the desktop's tray on a connection of its own (BusItemObject.cpp), under a name of the item's kind,
// registered with each watcher that comes (BusItemWatcher.cpp), with its menu beside it where the app gives one.
//
// Whether a panel shows it: the last watcher took it in and said it has a panel, as it said when asked before the
// registration and as its notices of panels coming and going said since; or, while a watcher has it, another peer
// read its pictures and still runs: a panel that reads the items of a watcher it does not run, without telling that
// watcher of itself (Xfce's beside a watcher of the desktop's), shows it all the same. It asks before it registers,
// and tells the app before the registration goes out, so that the icon an X11 tray of the same panel shows meanwhile
// is gone before the panel shows it over the bus.
//
// The app is told everything at a later turn of the loop, never from inside the bus library's processing (a menu
// opened at a click runs a loop of its own, inside which the connection must be read), and nothing once the item is
// gone.
class BusItem final : public StatusNotifier::Item {
public:
    static constexpr const char* path = "/StatusNotifierItem";
    static constexpr const char* interface = "org.kde.StatusNotifierItem";
    // Where its menu is.
    static constexpr const char* menuPath = "/StatusNotifierItem/Menu";

    // Nothing when the bus cannot be reached.
    static std::unique_ptr<BusItem> open(Loop& loop, StatusNotifier::Texts texts, StatusNotifier::Calls calls);
    ~BusItem() override;

    StatusNotifier::Panel panel() const override { return told_; }
    void setTexts(const StatusNotifier::Texts& texts) override;
    void iconChanged() override;

private:
    using Panel = StatusNotifier::Panel;

    BusItem(Loop& loop, SessionBus::Connection bus, StatusNotifier::Texts texts, StatusNotifier::Calls calls);

    static BusItem& of(void* data) { return *static_cast<BusItem*>(data); }

    // The object, and the menu where the app gives one; false when the connection cannot have them.
    bool serveObject();
    // Listens for the watcher and takes the item's name; false when the connection cannot send.
    bool serveWatcher();

    // Has the watcher that runs now, if any, take the item in, once it has told whether it has a panel.
    void enrol();
    void askForPanel();
    void registerItem();
    // A call of the watcher's, which does not start one that does not run.
    SessionBus::Message toWatcher(const char* interface, const char* member);
    // Sends the call to the watcher, held in `pending`: a new one replaces the one held before, whose answer no longer
    // counts. False when it cannot be sent.
    bool ask(SessionBus::Slot& pending, SessionBus::Message call, sd_bus_message_handler_t answered);
    // No watcher has the item: it was not taken in, the watcher went, or the bus did.
    void forget();

    // The peer that sent the message being processed read the pictures.
    void readBy(sd_bus_message* read);
    // Works out whether a panel shows the item, and tells the app when that changed.
    void update();
    // Runs the task at a later turn of the loop, unless the item is gone by then.
    void later(std::function<void()> task);
    void emit(const char* signal);

    static int property(sd_bus* bus, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                        sd_bus_error*);
    static int clicked(sd_bus_message* call, void* data, bool menu);
    static int activate(sd_bus_message* call, void* data, sd_bus_error*) { return clicked(call, data, false); }
    static int menu(sd_bus_message* call, void* data, sd_bus_error*) { return clicked(call, data, true); }

    Loop& loop_;
    SessionBus::Connection bus_;
    StatusNotifier::Texts texts_;
    StatusNotifier::Calls calls_;
    const std::string name_;
    std::vector<SessionBus::Slot> objects_;
    std::unique_ptr<BusMenu> menu_;
    std::vector<SessionBus::Slot> matches_;
    // The question whether the watcher has a panel, and the registration with it.
    SessionBus::Slot question_;
    SessionBus::Slot registration_;
    BusPeers readers_;
    std::optional<BusDriver> driver_;
    // What the watcher said; asked as the item opens.
    Panel watcher_ = Panel::asking;
    // The watcher's own name on the bus: its readings are not a panel's.
    std::string watcherName_;
    // Whether the watcher that runs now answered, and is to take the item in or did.
    bool enrolled_ = false;
    // What the app was last told, and what it will be told at its next turn.
    Panel told_ = Panel::asking;
    Panel telling_ = Panel::asking;
    // Held by what is posted to the loop, which does nothing once the item is gone.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>();
};

} // namespace quorvello
