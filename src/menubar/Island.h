#pragma once

#include "commands/IslandControls.h"

namespace quorvello {

// The notch island: short announcements shown at the top of the screen while it is enabled. It keeps its switch and
// its model; its panels, which draw the model and open and close, come with their own work: until then opening it
// shows nothing.
class Island final : public IslandControls {
public:
    explicit Island(Loop& loop) : model_(loop) {}

    bool enabled() const override { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    IslandModel& model() override { return model_; }
    void open() override {}
    void scheduleCollapse(Duration /*after*/) override {}

private:
    IslandModel model_;
    bool enabled_ = false;
};

} // namespace quorvello
