#pragma once

#include "menubar/Controls.h"
#include "menubar/PopoverPages.h"
#include "settings/SettingsTabs.h"
#include "settings/SettingsView.h"

#include <memory>

namespace quorvello {

// The settings page, in the popover in place of the panel: a header with Back ("Settings", also Esc) and "Quit
// Quorvello", the strip of tabs, a divider, and the selected tab's form, which takes the height left and scrolls.
class SettingsPage final : public QWidget {
    Q_OBJECT

public:
    // `remote` is the phone remote the Phone tab drives; none while the app has none.
    SettingsPage(AppServices& services, UIState& ui, Loop& loop, SettingsActions actions,
                 std::shared_ptr<RemoteControl> remote = {}, OffLoopWork::Start start = {}, QWidget* parent = nullptr);

    // The maker the app hands the popover (PopoverPages::settings): each page it makes drives the phone remote that
    // `remote` gives as the page opens.
    static decltype(PopoverPages::settings) maker(std::function<std::shared_ptr<RemoteControl>()> remote);

    Button& back() { return *back_; }
    Button& quit() { return *quit_; }
    SettingsTabs& tabs() { return *tabs_; }
    QWidget& divider() { return *divider_; }
    SettingsView& view() { return *view_; }

    static constexpr int headerInset = 16;
    static constexpr int headerTop = 14;
    static constexpr int headerSpacing = 8;
    static constexpr double backSymbolPoints = 13;
    static constexpr int tabsInset = 10;
    static constexpr int tabsTop = 10;
    static constexpr int dividerGap = 8;

protected:
    // The focus starts at Back, the page's first control, whatever had it on the panel.
    void showEvent(QShowEvent* event) override;

private:
    UIState& ui_;
    Button* back_;
    Button* quit_;
    SettingsTabs* tabs_;
    QWidget* divider_;
    SettingsView* view_;
    Subscription uiChanges_;
};

} // namespace quorvello
