#pragma once

#include "InstalledApp.h"

#include "support/VirtualScreen.h"

namespace quorvello::testing {

// The installed app set up and past its first run, showing its windows on a virtual screen of the test's own once
// started. The setup installs a file owned by root.
struct OnScreenApp {
    VirtualScreen screen;
    ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    InstalledApp installed;

    OnScreenApp() { installed.setUpAndOnboard(); }
};

} // namespace quorvello::testing
