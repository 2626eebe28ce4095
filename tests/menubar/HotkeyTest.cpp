/*
 * Drives Hotkey in virtual time against a fake key grab, then X11HotKey in real time against an X
 * server. In the first part the test owns the counters, the fake writes to them by reference, and
 * a key press is played by calling the stored handler and then advancing the loop. In the second
 * part two separate X connections compete for one key, since the server arbitrates grabs between
 * clients.
 */
#include "menubar/Hotkey.h"

#include "core/VirtualLoop.h"
#include "menubar/X11HotKey.h"
#include "support/VirtualScreen.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quorvello {
namespace {

using namespace std::chrono_literals;

// A key grab that the test holds: it counts what the hot key asks, refuses while `taken`, and presses the key.
class FakeKeyGrab final : public KeyGrab {
public:
    // Kept outside the fake because Hotkey takes the fake over by unique_ptr. A test creates the
    // counts before the Hotkey, so that the fake's reference stays valid until the Hotkey is
    // destroyed.
    struct Counts {
        int grabs = 0;
        int ungrabs = 0;
        int handlers = 0;
        bool taken = false;
        std::function<void()> pressed;
    };
    explicit FakeKeyGrab(Counts& counts) : counts_(counts) {}

    bool grab() override
    {
        ++counts_.grabs;
        return !counts_.taken;
    }
    void ungrab() override { ++counts_.ungrabs; }
    void handlePresses(std::function<void()> pressed) override
    {
        ++counts_.handlers;
        counts_.pressed = std::move(pressed);
    }

private:
    Counts& counts_;
};

TEST(Hotkey, RegistersOnceInstallsOneHandlerAndRunsTheActionOnTheLoop)
{
    VirtualLoop loop;
    FakeKeyGrab::Counts counts;
    Hotkey hotkey(loop, std::make_unique<FakeKeyGrab>(counts));
    int actions = 0;
    hotkey.action = [&] { ++actions; };

    hotkey.registerKey();
    hotkey.registerKey();
    EXPECT_TRUE(hotkey.registered());
    EXPECT_EQ(counts.grabs, 1) << "registering twice grabs once";

    counts.pressed();
    EXPECT_EQ(actions, 0) << "handed to the loop, not run in the display's dispatch";
    // Advancing by zero moves no time but runs what is already due, the posted action included.
    loop.advance(0s);
    EXPECT_EQ(actions, 1);

    hotkey.unregister();
    hotkey.unregister();
    EXPECT_EQ(counts.ungrabs, 1);
    hotkey.registerKey();
    EXPECT_EQ(counts.grabs, 2);
    EXPECT_EQ(counts.handlers, 1) << "off then on installs no second handler";
    counts.pressed();
    loop.advance(0s);
    EXPECT_EQ(actions, 2) << "one press, one action";
}

TEST(Hotkey, AKeyHeldElsewhereLeavesNoRegistrationAndIsTriedAgainAtTheNextOne)
{
    VirtualLoop loop;
    FakeKeyGrab::Counts counts;
    counts.taken = true;
    Hotkey hotkey(loop, std::make_unique<FakeKeyGrab>(counts));
    hotkey.registerKey();
    EXPECT_FALSE(hotkey.registered());
    hotkey.unregister();
    EXPECT_EQ(counts.ungrabs, 0) << "nothing to let go";

    counts.taken = false;
    hotkey.registerKey();
    EXPECT_TRUE(hotkey.registered());
    EXPECT_EQ(counts.grabs, 2);
}

TEST(Hotkey, PressesAfterTheHotKeyIsGoneDoNothing)
{
    VirtualLoop loop;
    FakeKeyGrab::Counts counts;
    int actions = 0;
    {
        Hotkey hotkey(loop, std::make_unique<FakeKeyGrab>(counts));
        hotkey.action = [&] { ++actions; };
        hotkey.registerKey();
        // The press is queued while the hot key lives and the end of the scope destroys it, so the
        // advance below meets an action whose owner is gone.
        counts.pressed();
    }
    loop.advance(0s);
    EXPECT_EQ(actions, 0);
}

// An X client of the test's own on the virtual screen.
struct Client {
    explicit Client(const std::string& display) : connection(xcb_connect(display.c_str(), nullptr)) {}
    ~Client() { xcb_disconnect(connection); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Waits, in real time, for a press of the key; the limit only bounds a hang.
    bool receivesPress(const X11HotKey& key) const
    {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            // Takes events until the first match, dropping others on the way; later ones stay
            // queued for the next call. Each event is tested before it is freed, because xcb hands
            // it over as malloc memory.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const bool press = key.isPress(event);
                std::free(event);
                if (press)
                    return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    xcb_connection_t* connection;
};

TEST(X11HotKey, AKeyHeldByAnotherClientIsRefusedAndReachesItAndNumLockDoesNotStopIt)
{
    // Declaration order matters: locals are destroyed in reverse, so both key handles go before
    // their connections, and the connections close before the screen does.
    const testing::VirtualScreen screen;
    const Client other(screen.display());
    const Client app(screen.display());
    auto held = X11HotKey::find(other.connection);
    auto key = X11HotKey::find(app.connection);
    ASSERT_TRUE(held && key) << "the virtual screen's keyboard has the key at the place of A";

    ASSERT_TRUE(held->grab());
    EXPECT_FALSE(key->grab()) << "the other client holds it";
    screen.press("ctrl+alt+super+a");
    EXPECT_TRUE(other.receivesPress(*held)) << "the press reaches the client that holds it";

    held->ungrab();
    ASSERT_TRUE(key->grab()) << "a refused grab left nothing behind, and the key is free now";
    EXPECT_FALSE(held->grab()) << "the app holds every form of it";
    // X matches a grab against the exact modifier state and NumLock counts as a modifier, so a
    // grab of Ctrl+Alt+Super alone would miss the next press.
    screen.press("Num_Lock");
    screen.press("ctrl+alt+super+a");
    EXPECT_TRUE(app.receivesPress(*key)) << "with NumLock on";
    screen.press("Num_Lock");

    key->ungrab();
    EXPECT_TRUE(held->grab()) << "let go, another client can have it";
}

} // namespace
} // namespace quorvello
