/*
 * Shows the form of the selected settings tab and tells the shared state when to read and when to
 * store. Showing, hiding, a change of tab and the app's activation each arrive at their own
 * handler, which calls into state_. The form is replaced on a change of tab, while state_ stays
 * and carries pending edits across.
 */
#include "settings/SettingsView.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quorvello {

namespace {

FormPage* makeForm(SettingsTopic topic, const SettingsContext& context)
{
    switch (topic) {
    case SettingsTopic::phone: return phonePage(context);
    case SettingsTopic::lid: return lidPage(context);
    case SettingsTopic::sleep: return sleepPage(context);
    case SettingsTopic::ai: return agentsPage(context);
    case SettingsTopic::general: return generalPage(context);
    }
    // Reached only by a value outside the enumeration; the Phone page stands in for it.
    return phonePage(context);
}

} // namespace

SettingsView::SettingsView(AppServices& services, UIState& ui, Loop& loop, std::shared_ptr<RemoteControl> remote,
                           OffLoopWork::Start start, QWidget* parent)
    : QWidget(parent),
      services_(services),
      ui_(ui),
      loop_(loop),
      remote_(std::move(remote)),
      state_(services, loop, std::move(start)),
      page_(ui.settingsTab.get())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showForm();
    uiChanges_ = ui_.subscribe([this] { tabChanged(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { appStateChanged(state); });
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised or restored;
    // they neither read nor store.
    if (!event->spontaneous())
        state_.readOnShow();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        state_.saveTopic();
}

void SettingsView::tabChanged()
{
    const SettingsTopic selected = ui_.settingsTab.get();
    if (selected == page_)
        return;
    // The save comes before the check of topicDirty, so the check sees what the save left behind.
    const SettingsTopic left = std::exchange(page_, selected);
    state_.note = std::nullopt;
    if (left == SettingsTopic::phone)
        state_.saveTopic();
    if (!state_.topicDirty.get())
        state_.topic = services_.config().ntfyTopic;
    showForm();
}

void SettingsView::showForm()
{
    // The old form is hidden at once but deleted later, from the event loop, since one of its own
    // handlers may still be running.
    if (form_) {
        layout()->removeWidget(form_);
        form_->hide();
        form_->deleteLater();
    }
    form_ = makeForm(page_, {services_, ui_, loop_, state_, remote_.get()});
    layout()->addWidget(form_);
}

void SettingsView::appStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && isVisible())
        state_.readOnActivation();
}

} // namespace quorvello
