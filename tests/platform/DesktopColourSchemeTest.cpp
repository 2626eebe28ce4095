#include "platform/DesktopColourScheme.h"

#include "core/VirtualLoop.h"
#include "host/Fakes.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

// The follower on a fake settings service, and how often it told of a change.
struct Following {
    explicit Following(FakeDesktopAppearance& service) : scoped({.desktopAppearance = &service})
    {
        follower = DesktopColourScheme::follow(loop, [this] { ++changes; });
    }

    ScopedHost scoped;
    VirtualLoop loop;
    int changes = 0;
    std::unique_ptr<DesktopColourScheme> follower;
};

// A service that starts after the program (on demand, or after a program that starts at login) is asked then, and
// again at each start; one that answers at once is heard at once; one that cannot be reached is not followed.
TEST(DesktopColourScheme, AsksAtOnceAndAgainEachTimeTheServiceStarts)
{
    FakeDesktopAppearance service;
    service.says = ColourScheme::dark;
    Following late(service);
    ASSERT_TRUE(late.follower);
    EXPECT_EQ(late.follower->preferred(), ColourScheme::unstated) << "no answer while the service does not run";

    service.start();
    EXPECT_EQ(late.follower->preferred(), ColourScheme::dark);
    EXPECT_EQ(late.changes, 1);
    service.start();
    EXPECT_EQ(late.changes, 1) << "the same preference again is no change";
    service.says = ColourScheme::light;
    service.start();
    EXPECT_EQ(late.follower->preferred(), ColourScheme::light);

    Following early(service);
    EXPECT_EQ(early.follower->preferred(), ColourScheme::light);

    FakeDesktopAppearance unreachable;
    unreachable.unreachable = true;
    EXPECT_FALSE(Following(unreachable).follower);
}

// Each notice in turn: a value that names no scheme leaves the last preference heard, where a stated "no preference"
// is one.
TEST(DesktopColourScheme, ANoticeThatNamesNoSchemeKeepsTheLastPreference)
{
    struct Notice {
        const char* what;
        std::optional<ColourScheme> value;
        ColourScheme preferred;
        int changes;
    };
    const Notice notices[] = {
        {"dark", ColourScheme::dark, ColourScheme::dark, 1},
        {"no scheme while dark", std::nullopt, ColourScheme::dark, 1},
        {"light", ColourScheme::light, ColourScheme::light, 2},
        {"no scheme while light", std::nullopt, ColourScheme::light, 2},
        {"no preference", ColourScheme::unstated, ColourScheme::unstated, 3},
    };
    FakeDesktopAppearance service;
    service.start();
    Following following(service);
    for (const Notice& notice : notices) {
        SCOPED_TRACE(notice.what);
        service.notice(notice.value);
        EXPECT_EQ(following.follower->preferred(), notice.preferred);
        EXPECT_EQ(following.changes, notice.changes);
    }
}

} // namespace
} // namespace quorvello
