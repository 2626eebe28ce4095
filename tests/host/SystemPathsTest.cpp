/*
 * Tests how system paths map to and from the machine root in QUORVELLO_ROOT. Resolving puts the
 * root in front of a path and naming takes it off again, so the two undo each other for paths
 * inside the machine. The root is read from the environment at the time of the call, which is why
 * each case sets the variable before asking. The last test covers deriving the root from the
 * location of the running executable.
 */
#include "host/SystemPaths.h"

#include "host/Fakes.h"
#include "host/Host.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello {
namespace {

using testing::ScopedEnv;

TEST(SystemPaths, ResolveUnderTheMachineRoot)
{
    struct Case {
        std::optional<std::string> root;
        std::string pmset;
    };
    // Unset, empty and "/" all mean no root. Trailing slashes are cut, so "/tmp/machine//" does
    // not lead to doubled slashes in the result.
    const Case cases[] = {
        {std::nullopt, "/usr/bin/pmset"},
        {"", "/usr/bin/pmset"},
        {"/", "/usr/bin/pmset"},
        {"/tmp/machine", "/tmp/machine/usr/bin/pmset"},
        {"/tmp/machine//", "/tmp/machine/usr/bin/pmset"},
    };
    for (const auto& c : cases) {
        ScopedEnv root("QUORVELLO_ROOT", c.root);
        EXPECT_EQ(SystemPaths::pmset.resolved(), c.pmset) << c.root.value_or("(unset)");
        // The name stays the same whichever root is set.
        EXPECT_EQ(SystemPaths::pmset.named(), "/usr/bin/pmset");
    }
}

TEST(SystemPaths, APathOnThisMachineIsNamedWithoutTheRoot)
{
    struct Case {
        std::optional<std::string> root;
        std::string path;
        std::string named;
    };
    // The root itself is named "/", and a path outside it comes back unchanged. "/tmp/machine2"
    // begins with the same characters as "/tmp/machine" but is a different directory, so a match
    // must end at a slash or at the end of the path.
    const Case cases[] = {
        {std::nullopt, "/System/Library/x", "/System/Library/x"},
        {"/", "/tmp/machine/System/x", "/tmp/machine/System/x"},
        {"/tmp/machine", "/tmp/machine/System/Library/x", "/System/Library/x"},
        {"/tmp/machine/", "/tmp/machine/usr/sbin/cron", "/usr/sbin/cron"},
        {"/tmp/machine", "/tmp/machine", "/"},
        {"/tmp/machine", "/tmp/machine2/System/x", "/tmp/machine2/System/x"},
        {"/tmp/machine", "/usr/sbin/cron", "/usr/sbin/cron"},
    };
    for (const auto& c : cases) {
        ScopedEnv root("QUORVELLO_ROOT", c.root);
        EXPECT_EQ(SystemPaths::named(c.path), c.named) << c.root.value_or("(unset)") << " " << c.path;
    }
}

TEST(SystemPaths, ARootReachedThroughALinkIsKnownByItsRealPathToo)
{
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    ScopedEnv root("QUORVELLO_ROOT", (dir / "link").string());
    // Made canonical because the temporary directory's own path may contain links as well.
    const auto real = std::filesystem::canonical(dir / "real").string();
    EXPECT_EQ(SystemPaths::named(real + "/Library/Apple/x"), "/Library/Apple/x");
    EXPECT_EQ(SystemPaths::named((dir / "link").string() + "/Library/Apple/x"), "/Library/Apple/x");
    // There and back: the real path is named /usr/bin/pmset, and resolving that gives the path
    // under the root as it was set, through the link.
    EXPECT_EQ(SystemPaths::resolve(SystemPaths::named(real + "/usr/bin/pmset")), SystemPaths::pmset.resolved());
}

TEST(SystemPaths, NamesTheSystemsOwnPaths)
{
    // /private/etc is where macOS really keeps /etc.
    EXPECT_EQ(SystemPaths::sudoersRule.named(), "/private/etc/sudoers.d/quorvello");
    EXPECT_EQ(SystemPaths::cliLink.named(), "/usr/local/bin/quorvello");
    EXPECT_EQ(SystemPaths::appExecutable.named(), "/Applications/Quorvello.app/Contents/MacOS/Quorvello");
}

// Agents start the command-line roles with few variables; the app's executable installed in a machine still works
// on that machine.
TEST(SystemPaths, ACommandLineRoleWithoutARootTakesTheMachineOfItsExecutable)
{
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> executable;
        std::optional<std::string> root;
    };
    const std::string app = "/Applications/Quorvello.app/Contents/MacOS/Quorvello";
    // The root is what remains in front of the app's full installed path: "/tmp/m" plus that path
    // gives "/tmp/m". A root already given wins, but an empty one counts as none. Nothing is
    // adopted when nothing remains, when the path ends differently, as with "Quorvello-old", or
    // when the executable is unknown.
    const Case cases[] = {
        {std::nullopt, "/tmp/m" + app, "/tmp/m"},
        {"", "/tmp/m" + app, "/tmp/m"},
        {"/tmp/other", "/tmp/m" + app, "/tmp/other"},
        {std::nullopt, app, std::nullopt},
        {std::nullopt, "/work/build/src/Quorvello", std::nullopt},
        {std::nullopt, "/tmp/m/Applications/Quorvello.app/Contents/MacOS/Quorvello-old", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeMainBundle bundle;
        bundle.executable = c.executable;
        ScopedHost host({.mainBundle = &bundle});
        // Set before adopting, since adoption may write this variable. The scope puts it back at
        // the end of the case, so one case's root does not reach the next.
        ScopedEnv root("QUORVELLO_ROOT", c.given);
        SystemPaths::adoptRootOfExecutable();
        const char* now = std::getenv("QUORVELLO_ROOT");
        // An empty value is read as no root, so a case that expects none accepts unset and empty
        // alike.
        EXPECT_EQ(now && *now ? std::optional<std::string>(now) : std::nullopt, c.root)
            << c.given.value_or("(unset)") << " " << c.executable.value_or("(unknown)");
    }
}

} // namespace
} // namespace quorvello
