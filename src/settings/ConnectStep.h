#pragma once

#include "menubar/Controls.h"
#include "menubar/PopoverPages.h"
#include "menubar/Symbol.h"
#include "settings/AgentConnections.h"

#include <array>

namespace quorvello {

// The second step of the first run, once the setup is ready: a row per agent (Claude Code, Codex, the Claude app)
// with "not found" when it is not installed and a check mark when connected, else Connect; the last connect's
// sentence; then "Pair your phone" and "Done", which both end the onboarding. The agents are checked each time the
// step shows and after each connect; its state is its own and goes with it.
class ConnectStep final : public QWidget {
public:
    ConnectStep(AppServices& services, Loop& loop, FirstRunCallbacks callbacks, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        TextLabel* notFound;
        SymbolView* connected;
        Button* connect;
    };

    QWidget* row(AgentConnect::Agent agent, Row& parts);
    void showState();

    AgentConnections connections_;
    FirstRunCallbacks callbacks_;
    std::array<Row, 3> rows_{};
    TextLabel* note_;
    Subscription changes_;
};

} // namespace quorvello
