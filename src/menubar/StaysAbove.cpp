#include "menubar/StaysAbove.h"

#include "menubar/RootStack.h"
#include "menubar/X11Display.h"
#include "menubar/XcbReply.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace quorvello {

namespace {

// How long the follower rests after a reading that changed nothing of the order, the first time and at the most: each
// such reading in a row doubles the rest.
constexpr std::chrono::milliseconds firstRest{100};
constexpr std::chrono::milliseconds longestRest{400};

} // namespace

// The app's windows kept above others, one follower of the root for them all. It follows the root's children through a
// connection to the display of its own (RootStack): what it is told of them never reaches Qt, which, told of a change
// of any of the root's children, reads the screens' configuration again (a round trip and more for each move of any
// window), and keeps only the last of such changes that came together. It follows them only while a window kept shows
// and is one of them: a window that a window manager framed is left to it, and what other windows do then costs the app
// nothing. So it follows, through the same connection, where each window kept is put (its reparenting: into a frame as
// a window manager takes it, back to the root as one ends). It raises the windows kept only when another client's
// window came to lie above them. What comes while a window is dragged (a notice for each move) is taken in batches:
// after a reading that changed nothing of the order the follower rests a tenth of a second, and twice as long after
// each such reading that follows, up to 0.4 s; a reading that changed it ends the rest.
class StaysAbove::Stack final : public QObject {
public:
    // The one follower while a window is kept, made with the first.
    static std::shared_ptr<Stack> shared();

    Stack();

    void keep(QWidget& window, int level);
    void release(QWidget& window);

private:
    struct Kept {
        int level = 0;
        QWidget* window = nullptr;
        // The native window whose parent is followed, and its parent as the display last told it.
        xcb_window_t followed = XCB_NONE;
        xcb_window_t parent = XCB_NONE;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Takes in what the display told of the root's children and of the windows kept, and raises the windows kept where
    // one came over them.
    void read();
    // Follows where the window's native window is put, from the moment it is made, the root's child.
    void followParent(Kept& kept);
    // Whether another client's window lies over the windows kept, judging what was not judged yet.
    bool covered();
    // Follows the root's children while a window kept shows and is one of them, and only then; whether it began to.
    bool follow();
    // Raises the windows kept that show and are the root's own children, the lowest level first.
    void raise();
    // Whether the window is one of those kept that show.
    bool kept(xcb_window_t window) const;

    // The follower's own connection to the display; none without an X11 display.
    XcbConnection own_;
    std::optional<QSocketNotifier> told_;
    // While it rests after a reading, and for how long after the next.
    QTimer resting_;
    std::chrono::milliseconds rest_{0};
    xcb_window_t root_ = XCB_NONE;
    // The windows kept, the lowest level first.
    std::vector<Kept> kept_;
    // Whether the root's children are followed, and their order while they are.
    bool following_ = false;
    RootStack stack_;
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
    if (!X11Display::connection())
        return;
    // The display Qt shows on, as DISPLAY names it.
    own_.reset(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(own_.get())) {
        own_.reset();
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(own_.get())).data->root;
    told_.emplace(xcb_get_file_descriptor(own_.get()), QSocketNotifier::Read);
    QObject::connect(&*told_, &QSocketNotifier::activated, this, [this] { read(); });
    resting_.setSingleShot(true);
    QObject::connect(&resting_, &QTimer::timeout, this, [this] { told_->setEnabled(true); });
}

void StaysAbove::Stack::keep(QWidget& window, int level)
{
    kept_.push_back({level, &window});
    std::ranges::stable_sort(kept_, {}, &Kept::level);
    window.installEventFilter(this);
    if (window.isVisible()) {
        followParent(*std::ranges::find(kept_, &window, &Kept::window));
        follow();
        raise();
    }
}

void StaysAbove::Stack::release(QWidget& window)
{
    window.removeEventFilter(this);
    std::erase_if(kept_, [&window](const Kept& kept) { return kept.window == &window; });
    follow();
}

bool StaysAbove::Stack::eventFilter(QObject* watched, QEvent* event)
{
    // Shown before its window is mapped: raised then, it is mapped above the others.
    if (event->type() == QEvent::Show) {
        const auto shown = std::ranges::find_if(kept_, [watched](const Kept& kept) { return kept.window == watched; });
        if (shown != kept_.end())
            followParent(*shown);
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        follow();
        if (event->type() == QEvent::Show)
            raise();
    }
    return false;
}

void StaysAbove::Stack::followParent(Kept& kept)
{
    const auto window = static_cast<xcb_window_t>(kept.window->internalWinId());
    if (!own_ || window == kept.followed)
        return;
    kept.followed = window;
    kept.parent = root_;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(own_.get(), window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(own_.get());
}

bool StaysAbove::Stack::follow()
{
    if (!own_)
        return false;
    const bool shows = std::ranges::any_of(
        kept_, [this](const Kept& kept) { return kept.window->isVisible() && kept.parent == root_; });
    if (shows == following_)
        return false;
    const std::uint32_t mask = shows ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(own_.get(), root_, XCB_CW_EVENT_MASK, &mask);
    // Read after the notices were asked for: a change between the two comes as a notice as well.
    if (shows)
        stack_.read(own_.get(), root_);
    else
        stack_.clear();
    xcb_flush(own_.get());
    following_ = shows;
    return following_;
}

bool StaysAbove::Stack::kept(xcb_window_t window) const
{
    return std::ranges::any_of(kept_, [window](const Kept& kept) {
        return kept.window->isVisible() && static_cast<xcb_window_t>(kept.window->internalWinId()) == window;
    });
}

bool StaysAbove::Stack::covered()
{
    const auto ours = [this](xcb_window_t window) { return kept(window); };
    stack_.judgeFrames(own_.get(), ours);
    return stack_.coveredAbove(ours);
}

void StaysAbove::Stack::read()
{
    bool changed = false;
    bool reparented = false;
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(own_.get())}) {
        if ((event->response_type & 0x7F) == XCB_REPARENT_NOTIFY) {
            const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(*event);
            for (Kept& kept : kept_)
                if (moved.event == kept.followed && moved.window == kept.followed) {
                    kept.parent = moved.parent;
                    reparented = true;
                }
        }
        if (following_ && stack_.take(*event, root_))
            changed = true;
    }
    // Framed by a window manager, or back among the root's children as one ended: followed as they are now, and raised
    // where another window came over them meanwhile.
    if (reparented && follow())
        changed = true;
    if (changed && following_ && covered())
        raise();
    // What moves and nothing else (a window dragged) is read in batches, further apart the longer it goes on.
    rest_ = changed ? std::chrono::milliseconds(0) : std::clamp(2 * rest_, firstRest, longestRest);
    if (rest_.count() > 0) {
        told_->setEnabled(false);
        resting_.start(rest_);
    }
}

void StaysAbove::Stack::raise()
{
    for (const Kept& kept : kept_)
        if (kept.window->isVisible() && stack_.contains(static_cast<xcb_window_t>(kept.window->internalWinId())))
            kept.window->raise();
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
