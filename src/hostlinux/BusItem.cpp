/*
 * Sets up the tray item on its own bus connection and tears it down, and turns what is learnt from
 * the watcher and from readers of the pictures into the one state the app sees. Changes of that
 * state meet in update(), which passes them to the app through later(). The driver must exist
 * before enrol() or emit() runs, as both lead to calls on it.
 */
#include "hostlinux/BusItem.h"

#include <unistd.h>

#include <utility>

namespace quorvello {

std::unique_ptr<BusItem> BusItem::open(Loop& loop, StatusNotifier::Texts texts, StatusNotifier::Calls calls)
{
    auto bus = SessionBus::start();
    if (!bus)
        return nullptr;
    std::unique_ptr<BusItem> item(new BusItem(loop, std::move(bus), std::move(texts), std::move(calls)));
    if (!item->serveObject() || !item->serveWatcher())
        return nullptr;
    item->driver_.emplace(item->bus_.get(), loop, [raw = item.get()] { raw->forget(); });
    item->enrol();
    return item;
}

BusItem::BusItem(Loop& loop, SessionBus::Connection bus, StatusNotifier::Texts texts, StatusNotifier::Calls calls)
    : loop_(loop), bus_(std::move(bus)), texts_(std::move(texts)), calls_(std::move(calls)),
      name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"),
      readers_(bus_.get(), [this] { update(); })
{
}

BusItem::~BusItem()
{
    // The driver goes first, since its callback calls forget() on this item; the slots and the
    // menu follow while the connection is still open.
    driver_.reset();
    question_.reset();
    registration_.reset();
    readers_.clear();
    matches_.clear();
    menu_.reset();
    objects_.clear();
    // What waits to go out does not matter once the item goes: the watcher drops it with its connection.
    sd_bus_close(bus_.get());
}

void BusItem::setTexts(const StatusNotifier::Texts& texts)
{
    const StatusNotifier::Texts before = std::exchange(texts_, texts);
    if (texts_.toolTip != before.toolTip)
        emit("NewToolTip");
    if (texts_.title != before.title)
        emit("NewTitle");
}

void BusItem::iconChanged()
{
    emit("NewIcon");
}

void BusItem::readBy(sd_bus_message* read)
{
    const char* reader = read ? sd_bus_message_get_sender(read) : nullptr;
    if (!enrolled_ || !reader || reader == watcherName_)
        return;
    readers_.add(reader);
    update();
}

void BusItem::update()
{
    const Panel panel = enrolled_ && !readers_.empty() ? Panel::shows : watcher_;
    // Compared with what is queued, not with told_: asking, then shows, then asking again within
    // one turn queues two notices, so the app ends on the right one.
    if (panel == telling_)
        return;
    telling_ = panel;
    later([this, panel] {
        told_ = panel;
        if (calls_.panelChanged)
            calls_.panelChanged();
    });
}

void BusItem::later(std::function<void()> task)
{
    loop_.post([alive = std::weak_ptr(lifetime_), task = std::move(task)] {
        if (alive.lock())
            task();
    });
}

void BusItem::emit(const char* signal)
{
    sd_bus_emit_signal(bus_.get(), path, interface, signal, "");
    driver_->soon();
}

} // namespace quorvello
