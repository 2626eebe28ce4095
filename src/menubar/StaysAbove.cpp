#include "menubar/StaysAbove.h"

#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvello {

// The app's windows kept above others, one follower of the root for them all.
class StaysAbove::Stack final : public QObject, private QAbstractNativeEventFilter {
public:
    // The one follower while a window is kept, made with the first.
    static std::shared_ptr<Stack> shared();

    Stack();
    ~Stack() override;

    void keep(QWidget& window, int level);
    void release(QWidget& window);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
    // Follows the root's children while a window kept shows, and only then.
    void follow();
    // Raises the windows kept that show and are the root's own children, the lowest level first.
    void raise();
    // Whether the window is one of this client's.
    bool ours(xcb_window_t window) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    // The windows kept, the lowest level first.
    std::vector<std::pair<int, QWidget*>> kept_;
    // Whether the root's children are followed, and whether this client followed them before (so the root goes on
    // telling it of them once none of the windows shows).
    bool following_ = false;
    bool followedBefore_ = false;
    // Each other client's window among the root's children, and the sibling it was last told to lie directly above:
    // a change of it is a restack, an event without one a move or a resize.
    std::unordered_map<xcb_window_t, xcb_window_t> above_;
    // The windows kept that a window manager framed.
    std::unordered_set<xcb_window_t> framed_;
    // Raises them once the loop has turned, after all the events that came together.
    QTimer raising_;
};

std::shared_ptr<StaysAbove::Stack> StaysAbove::Stack::shared()
{
    static std::weak_ptr<Stack> existing;
    auto stack = existing.lock();
    if (!stack) {
        stack = std::make_shared<Stack>();
        existing = stack;
    }
    return stack;
}

StaysAbove::Stack::Stack()
{
    connection_ = X11Display::connection();
    if (!connection_)
        return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    raising_.setSingleShot(true);
    QObject::connect(&raising_, &QTimer::timeout, this, [this] { raise(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

StaysAbove::Stack::~Stack()
{
    if (connection_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void StaysAbove::Stack::keep(QWidget& window, int level)
{
    kept_.emplace_back(level, &window);
    std::ranges::stable_sort(kept_, {}, &std::pair<int, QWidget*>::first);
    window.installEventFilter(this);
    if (window.isVisible()) {
        follow();
        raise();
    }
}

void StaysAbove::Stack::release(QWidget& window)
{
    window.removeEventFilter(this);
    std::erase_if(kept_, [&window](const auto& kept) { return kept.second == &window; });
    framed_.erase(static_cast<xcb_window_t>(window.internalWinId()));
    follow();
}

bool StaysAbove::Stack::eventFilter(QObject*, QEvent* event)
{
    // Shown before its window is mapped: raised then, it is mapped above the others.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        follow();
        if (event->type() == QEvent::Show)
            raise();
    }
    return false;
}

void StaysAbove::Stack::follow()
{
    if (!connection_)
        return;
    const bool shows = std::ranges::any_of(kept_, [](const auto& kept) { return kept.second->isVisible(); });
    if (shows == following_)
        return;
    const auto attributes =
        xcbAnswer(xcb_get_window_attributes_reply, connection_, xcb_get_window_attributes(connection_, root_));
    if (!attributes)
        return;
    // Besides whatever else this client follows of the root (Qt its properties).
    std::uint32_t mask = attributes->your_event_mask;
    if (shows) {
        followedBefore_ = (mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) != 0;
        mask |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    } else if (!followedBefore_) {
        mask &= ~std::uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        above_.clear();
    }
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    following_ = shows;
}

bool StaysAbove::Stack::ours(xcb_window_t window) const
{
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool StaysAbove::Stack::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !following_)
        return false;
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    switch (event.response_type & 0x7F) {
    case XCB_MAP_NOTIFY: {
        const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (mapped.event == root_ && !mapped.override_redirect && !ours(mapped.window))
            raising_.start(0);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configured.event != root_ || configured.override_redirect || ours(configured.window))
            break;
        const auto [known, first] = above_.try_emplace(configured.window, configured.above_sibling);
        if (first || known->second != configured.above_sibling) {
            known->second = configured.above_sibling;
            raising_.start(0);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (destroyed.event == root_)
            above_.erase(destroyed.window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        // Out of the root's children into a window manager's frame, or back.
        const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (moved.event != root_)
            break;
        above_.erase(moved.window);
        if (moved.parent == root_)
            framed_.erase(moved.window);
        else if (ours(moved.window))
            framed_.insert(moved.window);
        break;
    }
    default:
        break;
    }
    return false;
}

void StaysAbove::Stack::raise()
{
    for (const auto& [level, window] : kept_)
        if (window->isVisible() && !framed_.contains(static_cast<xcb_window_t>(window->internalWinId())))
            window->raise();
}

StaysAbove::StaysAbove(QWidget& window, int level) : stack_(Stack::shared()), window_(window)
{
    stack_->keep(window_, level);
}

StaysAbove::~StaysAbove()
{
    stack_->release(window_);
}

} // namespace quorvello
