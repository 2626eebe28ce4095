#pragma once

#include "menubar/UIState.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsState.h"

#include <QPointer>
#include <QWidget>

namespace quorvello {

// The settings page's form: the selected tab's page, made afresh (and so scrolled to the top) each time the tab
// changes, over the state all tabs share, which lives as long as this view. As it comes into view it reads the
// login item, the command-line link, the topic and the agents' connections; leaving the screen stores an edited
// topic; a change of tab clears the note, stores the topic when the Phone tab is left, and shows the stored topic
// again unless an edit is pending; the app becoming active checks again what may have changed outside it.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    // The agents' checks run as `start` says: on a thread of their own unless told otherwise.
    SettingsView(AppServices& services, UIState& ui, Loop& loop, OffLoopWork::Start start = {},
                 QWidget* parent = nullptr);

    SettingsState& state() { return state_; }
    SettingsTopic page() const { return page_; }
    // The selected tab's form.
    FormPage* form() const { return form_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tabChanged();
    void showForm();
    void appStateChanged(Qt::ApplicationState state);

    AppServices& services_;
    UIState& ui_;
    Loop& loop_;
    SettingsState state_;
    SettingsTopic page_;
    QPointer<FormPage> form_;
    Subscription uiChanges_;
};

} // namespace quorvello
