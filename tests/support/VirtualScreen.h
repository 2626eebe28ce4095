#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QImage>

#include <memory>
#include <string>

namespace quorvello::testing {

// A virtual X display of the test's own (Xvfb, 1280 x 800, black background), named by DISPLAY while it lives, so
// that programs the test starts show their windows on it; the test looks at it and clicks on it as a person would.
class VirtualScreen {
public:
    VirtualScreen();

    const std::string& display() const { return display_; }
    // What the screen shows now; a null image when it cannot be read.
    QImage screenshot() const;
    // Moves the pointer to the point and clicks the left (1) or right (3) button, through the XTEST extension.
    void click(int x, int y, int button = 1) const;

private:
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ScopedEnv> variable_;
};

} // namespace quorvello::testing
