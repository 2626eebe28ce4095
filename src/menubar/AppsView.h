#pragma once

#include "menubar/EqualSegments.h"
#include "menubar/KeyedRows.h"
#include "menubar/LiveView.h"
#include "menubar/UIState.h"
#include "platform/ConfigEnums.h"

#include <QMenu>

#include <functional>
#include <vector>

namespace quorvello {

class AgentRow;
class Button;
class EnergyRow;
class ListRow;
class TextLabel;

// The panel's Apps tab, top to bottom, 16 apart: what keeps the Mac awake (the holds, the agents and the watched
// apps that are not open, the idle time after which the Mac may sleep, and the menu that adds an app), the warning
// while "Approve everything" is on, the lid-closed preset with what it would do now, and the other apps' power with
// their rules and the Measure action. It redraws at every change of the engine while it shows; its rows stay in
// place as long as what they show does, so an open menu and a click in progress are never lost to a redraw.
class AppsView final : public LiveView {
    Q_OBJECT

public:
    AppsView(AppServices& services, UIState& ui, std::function<void()> openAgentSettings, QWidget* parent = nullptr);

    static constexpr int spacing = 16;
    static constexpr int sectionSpacing = 8;
    static constexpr int contentSpacing = 4;
    static constexpr int idleRowSpace = 4;
    static constexpr int approveSpacing = 10;
    static constexpr int approveSymbolWidth = 22;
    // At most this many agent rows, this many apps in the add menu, and the other apps' rows before "Show More".
    static constexpr std::size_t agentRows = 5;
    static constexpr std::size_t addableShown = 20;
    static constexpr std::size_t appsBeforeMore = 4;
    // A session is working while its last activity is less than this many seconds old; a requester is shown only
    // then.
    static constexpr double workingSeconds = 20;
    // The other apps listed draw at least this much.
    static constexpr double listedWatts = 0.05;
    static constexpr int quietChoices[] = {1, 2, 5, 10, 20, 30, 60};

protected:
    void refresh() override;

private:
    // A section: its title (subheadline, semibold, secondary) with the accessory at the header's end, over its
    // content, 4 apart.
    QWidget* section(TextLabel* title, QWidget* accessory, QLayout* content);

    QWidget* keepAwake();
    QWidget* approveRow();
    QWidget* whileClosed();
    QWidget* otherApps();

    void showKeepAwake();
    void showApprove();
    void showWhileClosed();
    void showOtherApps();
    std::vector<AgentSession> shownSessions() const;
    std::vector<AppUsage> listedApps();
    void fillQuietMenu(QMenu& menu);
    void fillAddMenu(QMenu& menu);

    UIState& ui_;
    std::function<void()> openAgentSettings_;
    bool showAll_ = false;

    TextLabel* hint_;
    KeyedRows<ListRow>* holds_;
    KeyedRows<AgentRow>* agents_;
    KeyedRows<ListRow>* notOpen_;
    Button* quiet_;

    QWidget* approveDivider_;
    QWidget* approve_;
    TextLabel* approveLine_;

    QWidget* lidDivider_;
    QWidget* lidSection_;
    EqualSegments<Preset>* presets_;
    TextLabel* plan_;

    QWidget* otherDivider_;
    QWidget* otherSection_;
    TextLabel* otherTitle_;
    KeyedRows<EnergyRow>* energy_;
    Button* showMore_;
    TextLabel* measured_;
    Button* measure_;
    QWidget* measuring_;
};

} // namespace quorvello
