#pragma once

#include <string>

namespace quorvello {

// The notch island: short announcements shown at the top of the screen while it is enabled. Its panels come with
// their own work; until then it keeps its switch and shows nothing.
class Island {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // Shows the title and subtitle for `seconds`, the mark's lid glowing with `glow`.
    void show(const std::string& /*title*/, const std::string& /*subtitle*/, bool /*glow*/, double /*seconds*/) {}

private:
    bool enabled_ = false;
};

} // namespace quorvello
