/*
 * Checks how changes to values reach subscribers. An Observed compares on every write and reports
 * a real change to its ChangeNotice, which tells its subscribers at the loop's next turn, once for
 * all changes since the last telling. Nothing is heard until the loop runs, so each test changes
 * values first and then calls runReady.
 */
#include "core/Observed.h"

#include "core/VirtualLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorvello {
namespace {

// The order of the members matters: the notice refers to the loop and the subscription to both, so
// the loop is built first and destroyed last. The callback captures this, so a Counted has to stay
// where it was made.
struct Counted {
    VirtualLoop loop;
    ChangeNotice notice{loop};
    int heard = 0;
    Subscription subscription = notice.subscribe([this] { ++heard; });
};

TEST(Observed, OnlyRealChangesAreHeardOncePerLoopTurn)
{
    Counted c;
    Observed<std::string> text(c.notice, "a");

    text = "a";
    c.loop.runReady();
    EXPECT_EQ(c.heard, 0) << "an equal value is stored silently";

    text = "b";
    text = "c";
    text.modify([](std::string& value) { value += "!"; });
    EXPECT_EQ(c.heard, 0) << "subscribers hear at the loop's next turn";
    c.loop.runReady();
    EXPECT_EQ(c.heard, 1);
    EXPECT_EQ(text.get(), "c!");

    text.modify([](std::string&) {});
    c.loop.runReady();
    EXPECT_EQ(c.heard, 1);
}

TEST(Observed, AChangeMadeWhileSubscribersHearIsToldAtTheNextTurn)
{
    Counted c;
    Observed<int> number(c.notice, 0);
    // The first telling finds 1 and stores 2, which calls for a second telling; that one finds 2
    // and stops. Both happen within one runReady, hence two calls heard.
    auto again = c.notice.subscribe([&] {
        if (number.get() < 2)
            number = number.get() + 1;
    });
    number = 1;
    c.loop.runReady();
    EXPECT_EQ(number.get(), 2);
    EXPECT_EQ(c.heard, 2);
}

TEST(Observed, NothingIsHeardAfterTheSubscriptionOrTheNoticeIsGone)
{
    VirtualLoop loop;
    int heard = 0;
    {
        auto notice = std::make_unique<ChangeNotice>(loop);
        Observed<int> number(*notice, 0);
        Subscription first = notice->subscribe([&] { ++heard; });
        Subscription second = notice->subscribe([&] { heard += 10; });
        second.end();
        number = 1;
        loop.runReady();
        EXPECT_EQ(heard, 1);

        number = 2;
        // The change to 2 is still waiting to be told and must be dropped with the notice. Both
        // subscriptions are destroyed after it, so their ending must not reach into the notice.
        notice.reset();
    }
    loop.runReady();
    EXPECT_EQ(heard, 1);
}

TEST(Observed, ASubscriberMayEndAnotherWhileBeingTold)
{
    Counted c;
    Observed<int> number(c.notice, 0);
    // Declared ahead of the first callback, which captures it, but filled only afterwards, so that
    // it comes later in the order of telling.
    Subscription later;
    auto first = c.notice.subscribe([&] { later.end(); });
    later = c.notice.subscribe([&] { ADD_FAILURE() << "ended before its turn"; });
    number = 1;
    c.loop.runReady();
    EXPECT_EQ(c.heard, 1);
}

// One subscription to two objects: both are heard, and ending it (or moving over it) ends both.
TEST(Observed, ASubscriptionThatAlsoEndsAnotherEndsBoth)
{
    VirtualLoop loop;
    ChangeNotice engine(loop), remote(loop);
    Observed<int> mode(engine, 0), phones(remote, 0);
    int heard = 0;
    Subscription both = engine.subscribe([&] { ++heard; });
    both.alsoEnds(remote.subscribe([&] { heard += 10; }));
    mode = 1;
    phones = 1;
    loop.runReady();
    EXPECT_EQ(heard, 11);

    // Moving an empty subscription over it ends both parts. The count stays at 1 + 10 = 11.
    both = Subscription();
    mode = 2;
    phones = 2;
    loop.runReady();
    EXPECT_EQ(heard, 11);
}

} // namespace
} // namespace quorvello
