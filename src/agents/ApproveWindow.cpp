/*
 * Gives the engine one replaceable access point to the approve window. window() hands out whatever
 * `current` points to, at first an object that forwards to the free functions of AutoApprove, and
 * a ScopedWindow swaps that pointer for its lifetime.
 */
#include "agents/ApproveWindow.h"

namespace quorvello::AutoApprove {

namespace {

// The window of auto-approve.json.
class RecordWindow final : public Window {
public:
    bool isOn() const override { return AutoApprove::isOn(); }
    Status status() const override { return AutoApprove::status(); }
    bool sawWork() const override
    {
        // An unreadable record and an unset flag both count as no work seen.
        const auto journal = readJournal();
        return journal && journal->sawWork == true;
    }
    void markWork() override { AutoApprove::markWork(); }
    std::optional<std::string> expiry(bool holdingForWork, Time now) const override
    {
        return AutoApprove::expiry(holdingForWork, now);
    }
    void turnOff() override { AutoApprove::turnOff(); }
    Unwatched endUnwatched() override { return AutoApprove::endUnwatched(); }
};

RecordWindow record;
Window* current = &record;

} // namespace

Window& window()
{
    return *current;
}

ScopedWindow::ScopedWindow(Window& replacement) : previous_(current)
{
    current = &replacement;
}

// Nested scopes must end in reverse order, or `current` is left at a replacement whose scope is
// over.
ScopedWindow::~ScopedWindow()
{
    current = previous_;
}

} // namespace quorvello::AutoApprove
