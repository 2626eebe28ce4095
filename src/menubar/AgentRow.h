#pragma once

#include "agents/AgentSession.h"
#include "menubar/AppServices.h"
#include "menubar/IconTile.h"
#include "menubar/ListRow.h"

#include <optional>
#include <string>

namespace quorvello {

class ActivityDot;

// The row of one agent session: its icon, its kind's name, what it does now, and on the right a pulsing dot while it
// works and keeps the Mac awake, then its control: the remove button of a watched app, nothing for an app that asked
// to stay awake, else a menu that chooses whether the agent keeps the Mac awake. An agent that is only shown is drawn
// at 60 % opacity. The row lives as long as its session and is updated in place, so its open menu stays open.
class AgentRow final : public ListRow {
    Q_OBJECT

public:
    AgentRow(AppServices& services, const AgentSession& session, QWidget* parent = nullptr);

    // Shows the session as it is now: `working` when it counts as working, `sleepsIn` the seconds until the Mac may
    // sleep after it went quiet.
    void update(const AgentSession& session, bool working, std::optional<double> sleepsIn, Time now);

    // The tile colour of an agent kind.
    static TileColour color(const std::string& kindId);
    // The menu item's title.
    static constexpr const char* keepAwakeItem = "Keep Mac Awake While It Works";
    static constexpr double trackOnlyOpacity = 0.6;
    static constexpr double menuSymbolPoints = 13;

private:
    static QWidget* iconFor(AppServices& services, const AgentKind& kind);
    QWidget* control(const AgentKind& kind);
    bool trackOnly() const;

    AppServices& services_;
    std::string kindId_;
    ActivityDot* dot_;
};

} // namespace quorvello
