#pragma once

#include "core/Loop.h"
#include "menubar/EqualSegments.h"
#include "menubar/LiveView.h"
#include "menubar/Notice.h"
#include "menubar/NowCard.h"
#include "menubar/UIState.h"
#include "platform/ConfigEnums.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

namespace quorvello {

class NoticeRow;
class TextLabel;

// The panel's Now tab, top to bottom, 12 apart: the card (what closing the lid does, the figures), the mode picker,
// the tiles ("Approve everything", the phone, the lid-closed preset) or in their place the confirmation of "Approve
// everything", the note of the last approve action for 6 seconds, the top notice, and while the Mac is held awake or
// in Always the actions row (Sleep Now, and in Always the timer menu).
class NowTab final : public LiveView {
    Q_OBJECT

public:
    NowTab(AppServices& services, UIState& ui, Loop& loop, std::function<void()> openPhone, QWidget* parent = nullptr);

    static constexpr int spacing = 12;
    static constexpr int tileSpacing = 8;
    static constexpr int confirmPadding = 12;
    static constexpr double confirmCorner = 12;
    static constexpr int actionSpacing = 10;
    // How long a note stays.
    static constexpr Duration noteLasts = std::chrono::seconds(6);

protected:
    void refresh() override;
    // The confirmation and the note last as long as the tab shows: it shows again with the tiles and no note.
    void hideEvent(QHideEvent* event) override;

private:
    // What decides each rebuilt part, so that a part is built again only when it changes.
    struct TilesLook {
        bool confirming = false;
        AutoApprove::Status approve;
        std::string phone;
        std::optional<Preset> preset;
        bool operator==(const TilesLook&) const = default;
    };
    struct ActionsLook {
        bool shown = false;
        bool timer = false;
        bool timed = false;
        bool operator==(const ActionsLook&) const = default;
    };
    // No text: no notice.
    struct NoticeLook {
        std::string text;
        std::optional<std::string> button;
        bool warning = false;
        bool operator==(const NoticeLook&) const = default;
    };

    void pickMode(Mode mode);
    void showTiles(const TilesLook& look);
    QWidget* tiles(const TilesLook& look);
    QWidget* confirmation();
    void approveClicked();
    void showNote(std::optional<std::string> note);
    void showNotice(std::optional<Notice> notice);
    void showActions(const ActionsLook& look);
    void popUp(QMenu& menu, QWidget& under);
    void fillPresetMenu();
    void fillTimerMenu();
    // Puts `content` in the slot in place of what it held (deleted once the loop is back: its button may be what
    // runs); nothing hides the slot.
    static void fill(QWidget& slot, QWidget* content);

    UIState& ui_;
    Loop& loop_;
    std::function<void()> openPhone_;
    NowCard* card_;
    EqualSegments<Mode>* modes_;
    TextLabel* note_;
    QMenu* presetMenu_;
    QMenu* timerMenu_;
    QWidget* tilesSlot_;
    QWidget* noticeSlot_;
    QWidget* actionsSlot_;
    QPointer<NoticeRow> noticeRow_;
    std::optional<TilesLook> tilesLook_;
    NoticeLook noticeLook_;
    std::optional<ActionsLook> actionsLook_;
    bool confirming_ = false;
    std::optional<std::string> approveNote_;
    ScopedTask noteEnds_;
};

} // namespace quorvello
