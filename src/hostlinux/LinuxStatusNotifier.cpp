#include "hostlinux/LinuxServices.h"

#include "host/SessionBus.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello {

namespace {

constexpr const char* watcher = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* itemPath = "/StatusNotifierItem";

// The watcher's notices that a panel came to it or went.
std::string hostChanges(std::string_view member)
{
    return std::string("type='signal',sender='") + watcher + "',path='" + watcherPath + "',interface='" + watcher
        + "',member='" + std::string(member) + "'";
}

using SessionBus::Message;
using SessionBus::Slot;

// The pictures, each as the bus carries it: width, height and the pixels' bytes, alpha first, most significant first.
int appendPictures(sd_bus_message* message, const std::vector<StatusNotifier::Picture>& pictures)
{
    if (const int opened = sd_bus_message_open_container(message, 'a', "(iiay)"); opened < 0)
        return opened;
    for (const auto& picture : pictures) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(picture.pixels.size() * 4);
        for (const std::uint32_t pixel : picture.pixels)
            for (const int shift : {24, 16, 8, 0})
                bytes.push_back(static_cast<std::uint8_t>(pixel >> shift));
        if (const int appended = sd_bus_message_open_container(message, 'r', "iiay"); appended < 0)
            return appended;
        if (const int appended = sd_bus_message_append(message, "ii", picture.width, picture.height); appended < 0)
            return appended;
        if (const int appended = sd_bus_message_append_array(message, 'y', bytes.data(), bytes.size()); appended < 0)
            return appended;
        if (const int closed = sd_bus_message_close_container(message); closed < 0)
            return closed;
    }
    return sd_bus_message_close_container(message);
}

// The item's object on a connection of its own, under a name of the item's kind, registered with each watcher that
// comes. Whether a panel shows it: the last watcher took it in and said it has a panel, as it said when asked before
// the registration and as its notices of panels coming and going said since. It asks before it registers, so that
// the icon an X11 tray of the same panel shows meanwhile is gone before the panel shows it over the bus.
class BusItem final : public StatusNotifier::Item {
public:
    static std::unique_ptr<BusItem> open(Loop& loop, StatusNotifier::Texts texts, StatusNotifier::Calls calls)
    {
        auto bus = SessionBus::start();
        if (!bus)
            return nullptr;
        std::unique_ptr<BusItem> item(new BusItem(std::move(bus), std::move(texts), std::move(calls)));
        if (!item->serve())
            return nullptr;
        item->watch_ = loop.watch(sd_bus_get_fd(item->bus_.get()), [raw = item.get()] { raw->process(); });
        item->enrol();
        return item;
    }

    ~BusItem() override
    {
        watch_.reset();
        pending_.reset();
        matches_.clear();
        object_.reset();
        // What waits to go out does not matter once the item goes: the watcher drops it with its connection.
        sd_bus_close(bus_.get());
    }

    StatusNotifier::Panel panel() const override { return panel_; }

    void setTexts(const StatusNotifier::Texts& texts) override
    {
        const StatusNotifier::Texts before = std::exchange(texts_, texts);
        if (texts_.toolTip != before.toolTip)
            emit("NewToolTip");
        if (texts_.title != before.title)
            emit("NewTitle");
    }

    void iconChanged() override { emit("NewIcon"); }

private:
    using Panel = StatusNotifier::Panel;

    BusItem(SessionBus::Connection bus, StatusNotifier::Texts texts, StatusNotifier::Calls calls)
        : bus_(std::move(bus)), texts_(std::move(texts)), calls_(std::move(calls)),
          name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1")
    {
    }

    static BusItem& of(void* data) { return *static_cast<BusItem*>(data); }

    // Puts the object on the bus under the item's name and listens for the watcher; false when the connection
    // cannot send.
    bool serve()
    {
        sd_bus* bus = bus_.get();
        sd_bus_slot* object = nullptr;
        if (sd_bus_add_object_vtable(bus, &object, itemPath, itemInterface, vtable, this) < 0)
            return false;
        object_.reset(object);
        const auto installed = [](sd_bus_message*, void*, sd_bus_error*) { return 0; };
        const auto onOwner = [](sd_bus_message* change, void* data, sd_bus_error*) {
            const char* name = nullptr;
            const char* before = nullptr;
            const char* after = nullptr;
            if (sd_bus_message_read(change, "sss", &name, &before, &after) >= 0 && std::string_view(name) == watcher) {
                if (after && *after)
                    of(data).enrol();
                else
                    of(data).forget();
            }
            return 0;
        };
        const auto onHost = [](sd_bus_message*, void* data, sd_bus_error*) {
            of(data).askForPanel();
            return 0;
        };
        const auto match = [&](const std::string& rule, sd_bus_message_handler_t handler) {
            sd_bus_slot* slot = nullptr;
            if (sd_bus_add_match_async(bus, &slot, rule.c_str(), handler, installed, this) < 0)
                return false;
            matches_.emplace_back(slot);
            return true;
        };
        // The matches before the first registration: a watcher that starts in between is heard of.
        return match(SessionBus::ownerChanges(watcher), onOwner)
            && match(hostChanges("StatusNotifierHostRegistered"), onHost)
            && match(hostChanges("StatusNotifierHostUnregistered"), onHost)
            && sd_bus_request_name_async(bus, nullptr, name_.c_str(), 0, nullptr, nullptr) >= 0;
    }

    // Has the watcher that runs now, if any, take the item in, once it has told whether it has a panel.
    void enrol()
    {
        enrolled_ = false;
        askForPanel();
    }

    void askForPanel()
    {
        const auto answered = [](sd_bus_message* answer, void* data, sd_bus_error*) {
            int panel = 0;
            const bool read = !sd_bus_message_is_method_error(answer, nullptr)
                              && sd_bus_message_read(answer, "v", "b", &panel) >= 0;
            BusItem& item = of(data);
            item.setPanel(read && panel ? Panel::shows : Panel::none);
            if (!item.enrolled_)
                item.registerItem();
            return 0;
        };
        setPanel(Panel::asking);
        Message call = toWatcher("org.freedesktop.DBus.Properties", "Get");
        // A question that cannot go out leaves no answer to wait for.
        if (!call || sd_bus_message_append(call.get(), "ss", watcher, "IsStatusNotifierHostRegistered") < 0
            || !ask(std::move(call), answered))
            forget();
    }

    void registerItem()
    {
        const auto registered = [](sd_bus_message* answer, void* data, sd_bus_error*) {
            if (sd_bus_message_is_method_error(answer, nullptr))
                of(data).forget();
            return 0;
        };
        enrolled_ = true;
        Message call = toWatcher(watcher, "RegisterStatusNotifierItem");
        if (!call || sd_bus_message_append(call.get(), "s", name_.c_str()) < 0 || !ask(std::move(call), registered))
            forget();
    }

    // A call of the watcher's, which does not start one that does not run.
    Message toWatcher(const char* interface, const char* member)
    {
        sd_bus_message* raw = nullptr;
        if (sd_bus_message_new_method_call(bus_.get(), &raw, watcher, watcherPath, interface, member) < 0)
            return nullptr;
        Message call(raw);
        if (sd_bus_message_set_auto_start(raw, 0) < 0)
            return nullptr;
        return call;
    }

    // One question to the watcher at a time: a new one replaces the one before, whose answer no longer counts. False
    // when it cannot be sent.
    bool ask(Message call, sd_bus_message_handler_t answered)
    {
        pending_.reset();
        sd_bus_slot* slot = nullptr;
        if (sd_bus_call_async(bus_.get(), &slot, call.get(), answered, this, 0) < 0)
            return false;
        pending_.reset(slot);
        return true;
    }

    void forget()
    {
        pending_.reset();
        enrolled_ = false;
        setPanel(Panel::none);
    }

    void setPanel(Panel panel)
    {
        if (panel == panel_)
            return;
        panel_ = panel;
        if (calls_.panelChanged)
            calls_.panelChanged();
    }

    void emit(const char* signal) { sd_bus_emit_signal(bus_.get(), itemPath, itemInterface, signal, ""); }

    void process()
    {
        for (;;) {
            const int processed = sd_bus_process(bus_.get(), nullptr);
            if (processed < 0) {
                // The bus is gone: no panel shows the item any more.
                watch_.reset();
                forget();
                return;
            }
            if (processed == 0)
                return;
        }
    }

    static int text(sd_bus_message* reply, std::string_view value)
    {
        return sd_bus_message_append(reply, "s", std::string(value).c_str());
    }

    static int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data,
                        sd_bus_error*)
    {
        const BusItem& item = of(data);
        const std::string_view property(name);
        if (property == "Category")
            return text(reply, "ApplicationStatus");
        if (property == "Id" || property == "Title")
            return text(reply, item.texts_.title);
        if (property == "Status")
            return text(reply, "Active");
        if (property == "IconPixmap")
            return appendPictures(reply, item.calls_.pictures ? item.calls_.pictures() : std::vector<StatusNotifier::Picture>{});
        if (property == "ItemIsMenu")
            return sd_bus_message_append(reply, "b", 0);
        if (property == "WindowId")
            return sd_bus_message_append(reply, "i", 0);
        if (property == "ToolTip") {
            // No icon of its own: the text alone.
            if (const int opened = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss"); opened < 0)
                return opened;
            if (const int appended = text(reply, ""); appended < 0)
                return appended;
            if (const int appended = appendPictures(reply, {}); appended < 0)
                return appended;
            if (const int appended = sd_bus_message_append(reply, "ss", item.texts_.toolTip.c_str(), "");
                appended < 0)
                return appended;
            return sd_bus_message_close_container(reply);
        }
        // The names of icons of a theme, none of which the item has.
        return text(reply, "");
    }

    static int clicked(sd_bus_message* call, void* data, sd_bus_error*, bool menu)
    {
        int x = 0;
        int y = 0;
        if (const int read = sd_bus_message_read(call, "ii", &x, &y); read < 0)
            return read;
        const int replied = sd_bus_reply_method_return(call, "");
        if (of(data).calls_.clicked)
            of(data).calls_.clicked(x, y, menu);
        return replied;
    }
    static int activate(sd_bus_message* call, void* data, sd_bus_error* error)
    {
        return clicked(call, data, error, false);
    }
    static int menu(sd_bus_message* call, void* data, sd_bus_error* error)
    {
        return clicked(call, data, error, true);
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Id", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Title", "s", property, 0, 0),
        SD_BUS_PROPERTY("Status", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("WindowId", "i", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("ItemIsMenu", "b", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", property, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionIconName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionMovieName", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", property, 0, 0),
        SD_BUS_METHOD("Activate", "ii", "", activate, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", menu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ContextMenu", "ii", "", menu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_VTABLE_END,
    };

    SessionBus::Connection bus_;
    StatusNotifier::Texts texts_;
    StatusNotifier::Calls calls_;
    const std::string name_;
    Slot object_;
    std::vector<Slot> matches_;
    Slot pending_;
    ScopedTask watch_;
    // Asked as it opens, which tells its caller nothing before it has the item.
    Panel panel_ = Panel::asking;
    // Whether the watcher that runs now was asked to take the item in.
    bool enrolled_ = false;
};

} // namespace

std::unique_ptr<StatusNotifier::Item> LinuxStatusNotifier::offer(Loop& loop, Texts texts, Calls calls)
{
    return BusItem::open(loop, std::move(texts), std::move(calls));
}

} // namespace quorvello
