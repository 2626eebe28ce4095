#pragma once

#include "core/ChangeNotice.h"
#include "menubar/UIState.h"

#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

namespace quorvello {

// What the popover shows: the panel, or the settings page sliding in over it from the trailing edge while
// UIState's `panelSettings` is on. The panel scrolls vertically without scroll bars; its measured height goes to
// UIState's `panelHeight`, from which the status controller sizes the popover. The settings page is made as it
// starts to slide in and is gone once it has slid out, so what it holds lasts while it is open.
class PopoverRoot final : public QWidget {
public:
    // Shows `panel`, which it takes, as the panel page, and what `makeSettings` makes, when given, as the settings
    // page.
    PopoverRoot(UIState& ui, QWidget* panel, std::function<std::unique_ptr<QWidget>()> makeSettings = {});

    // The settings page while it shows or slides; null otherwise.
    QWidget* settingsPage() const { return settingsPage_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The popover opens with the panel scrolled to its top, where its tabs and the settings button are.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measurePanel();
    // Puts the pages where the slide stands: 0 shows the panel, 1 the settings page.
    void layOutPages(double settingsShown);
    void pageChanged();
    void makeSettingsPage();

    UIState& ui_;
    QScrollArea panel_;
    // Owned by the scroll area.
    QWidget* panelContent_;
    QWidget settings_;
    std::function<std::unique_ptr<QWidget>()> makeSettings_;
    QPointer<QWidget> settingsPage_;
    QVariantAnimation slide_;
    bool showsSettings_ = false;
    Subscription uiChanges_;
};

} // namespace quorvello
