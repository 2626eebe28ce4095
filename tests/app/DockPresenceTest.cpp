/*
 * Checks that turning the Dock icon on asks for the regular policy and turning it off for the
 * accessory one, unless an ordinary window is showing, when off changes nothing. The fake dock
 * records each policy it is given, so a skipped change shows as an unchanged count.
 */
#include "app/DockPresence.h"

#include "host/Fakes.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using Policy = RunningApps::ActivationPolicy;

TEST(DockPresence, OnShowsTheIconAndOffHidesItUnlessAnOrdinaryWindowShows)
{
    FakeDock dock;
    DockPresence::apply(true, dock);
    DockPresence::apply(false, dock);
    EXPECT_EQ(dock.policies, (std::vector<Policy>{Policy::regular, Policy::accessory}));

    // Panels, tool windows and windows kept above the others do not count.
    QWidget tool(nullptr, Qt::Tool);
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    tool.show();
    onTop.show();
    EXPECT_FALSE(DockPresence::ordinaryWindowShows());
    DockPresence::apply(false, dock);
    // Two calls above and this one make three: neither window held the change back.
    EXPECT_EQ(dock.policies.size(), 3u);

    QWidget window;
    window.show();
    EXPECT_TRUE(DockPresence::ordinaryWindowShows());
    DockPresence::apply(false, dock);
    EXPECT_EQ(dock.policies.size(), 3u) << "the policy is left as it is";
    window.hide();
    DockPresence::apply(false, dock);
    EXPECT_EQ(dock.policies.back(), Policy::accessory);
}

} // namespace
} // namespace quorvello
