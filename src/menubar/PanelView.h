#pragma once

#include "menubar/Controls.h"
#include "menubar/LiveView.h"
#include "menubar/PanelActions.h"
#include "menubar/PopoverPages.h"

#include <QPointer>

namespace quorvello {

// The popover's main content whenever the settings page is not showing: the first-run view until the one-time
// setup is ready and onboarding is done (again whenever the setup is lost), else a header with the tabs Now and
// Apps and the gear that opens the settings page, above the selected tab. The selected tab and whether onboarding
// is done are the user defaults "panelTab" and "onboardingDone". While the settings in force could not be saved,
// the warning that says so shows under the header, whichever tab a change came from.
class PanelView final : public LiveView {
public:
    enum class Tab { now, apps };

    PanelView(AppServices& services, UIState& ui, Loop& loop, PanelActions actions, PopoverPages pages,
              QWidget* parent = nullptr);

    // The stored tab: "apps" is Apps, anything else Now.
    Tab tab() const;
    bool onboardingDone() const;

    static constexpr int fixedWidth = 320;
    static constexpr int padding = 16;
    static constexpr int spacing = 14;
    static constexpr int headerSpacing = 16;
    static constexpr int gearSide = 24;

protected:
    void refresh() override;

private:
    enum class Shows { nothing, firstRun, now, apps };

    void showFirstRun();
    void showTabs(Tab tab);
    void selectTab(Tab tab);
    // Sets the settings page's topic, then shows it.
    void openSettingsOn(SettingsTopic topic);
    void finishOnboarding();
    // Takes away what shows now; it is deleted once the loop is back, as its own button may be what got here.
    void clear();
    void add(QWidget* widget);

    UIState& ui_;
    Loop& loop_;
    PanelActions actions_;
    PopoverPages pages_;
    Shows shows_ = Shows::nothing;
    QList<QPointer<QWidget>> shown_;
    QPointer<TextLabel> unsaved_;
};

} // namespace quorvello
