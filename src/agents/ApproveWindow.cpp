#include "agents/ApproveWindow.h"

namespace quorvello::AutoApprove {

namespace {

// The window of auto-approve.json. Marking work and the window's end come with the switch's lifetime; until then no
// work is recorded and the window never ends by itself.
class RecordWindow final : public Window {
public:
    bool isOn() const override { return AutoApprove::isOn(); }
    std::optional<std::string> endsLine() const override { return AutoApprove::endsLine(); }
    std::optional<std::string> problem() const override { return AutoApprove::problem(); }
    bool sawWork() const override
    {
        const auto journal = readJournal();
        return journal && journal->sawWork == true;
    }
    void markWork() override {}
    std::optional<std::string> expiry(bool, Time) const override { return std::nullopt; }
    void turnOff() override { AutoApprove::turnOff(); }
};

RecordWindow record;
Window* current = &record;

} // namespace

Status Window::status() const
{
    if (!isOn())
        return {};
    return {true, endsLine(), problem()};
}

Window& window()
{
    return *current;
}

ScopedWindow::ScopedWindow(Window& replacement) : previous_(current)
{
    current = &replacement;
}

ScopedWindow::~ScopedWindow()
{
    current = previous_;
}

} // namespace quorvello::AutoApprove
