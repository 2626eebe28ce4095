#pragma once

#include "InstalledApp.h"

#include "support/VirtualScreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvello::testing {

// A test of the installed app set up and past its first run, showing its windows on a virtual screen of the test's
// own once started (of the size given, else the screen's own); skipped unless the test runs as root, since the setup
// installs a file owned by root.
class OnScreenApp : public ::testing::Test {
protected:
    OnScreenApp() = default;
    explicit OnScreenApp(QSize screenSize) : screen(screenSize) {}

    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the setup installs a file owned by root";
        installed.setUpAndOnboard();
    }

    VirtualScreen screen;
    ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    InstalledApp installed;
};

} // namespace quorvello::testing
