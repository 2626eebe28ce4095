#include "host/SystemPaths.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

using testing::ScopedEnv;

TEST(SystemPaths, ResolveUnderTheMachineRoot)
{
    struct Case {
        std::optional<std::string> root;
        std::string pmset;
    };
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
        EXPECT_EQ(SystemPaths::pmset.named(), "/usr/bin/pmset");
    }
}

TEST(SystemPaths, NamesTheSystemsOwnPaths)
{
    EXPECT_EQ(SystemPaths::sudoersRule.named(), "/private/etc/sudoers.d/quorvello");
    EXPECT_EQ(SystemPaths::cliLink.named(), "/usr/local/bin/quorvello");
    EXPECT_EQ(SystemPaths::appExecutable.named(), "/Applications/Quorvello.app/Contents/MacOS/Quorvello");
}

} // namespace
} // namespace quorvello
