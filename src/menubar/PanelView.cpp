/*
 * Switches the popover's panel between the first-run view and the two tabs. refresh() works out
 * from the services which view is due, compares it with shows_ and rebuilds the widgets only when
 * the two differ. Clicks on a tab and the end of onboarding store a user default and then call
 * redraw(), so the stored values, not the buttons, decide what is built. Links to the settings
 * page go through ui_ and actions_ instead.
 */
#include "menubar/PanelView.h"

#include "core/KeyNames.h"
#include "menubar/AppsView.h"
#include "menubar/NowTab.h"
#include "menubar/Symbol.h"
#include "menubar/UnsavedNote.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvello {

namespace {

// These keys name stored values: under a renamed key the old value is no longer found, so the tab
// falls back to Now and onboarding counts as not done.
constexpr std::string_view tabKey = "panelTab";
constexpr std::string_view onboardingKey = "onboardingDone";
constexpr double gearPoints = 14;

// A tab's title in the header: the headline font, primary when selected, secondary otherwise.
Button* tabButton(const QString& title, bool selected)
{
    auto* button = new Button(title, Button::Style::plain);
    button->setTextStyle(TextStyle::headline);
    button->setTone(selected ? Tone::primary : Tone::secondary);
    return button;
}

} // namespace

// Sets up an empty column only. As shows_ starts at nothing, which matches no view, the first
// refresh() builds one.
PanelView::PanelView(AppServices& services, UIState& ui, Loop& loop, PanelActions actions, PopoverPages pages,
                     QWidget* parent)
    : LiveView(services, parent), ui_(ui), loop_(loop), actions_(std::move(actions)), pages_(std::move(pages))
{
    setFixedWidth(fixedWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

PanelView::Tab PanelView::tab() const
{
    return services_.userDefault(tabKey) == Json("apps") ? Tab::apps : Tab::now;
}

bool PanelView::onboardingDone() const
{
    return services_.userDefault(onboardingKey) == Json(true);
}

void PanelView::refresh()
{
    if (!(services_.setupReady() && onboardingDone())) {
        if (shows_ != Shows::firstRun)
            showFirstRun();
        return;
    }
    const Tab selected = tab();
    // With the Now tab up and "apps" stored, this rebuilds; with "apps" already up, the widgets
    // stay, along with any state they hold.
    if (shows_ != (selected == Tab::apps ? Shows::apps : Shows::now))
        showTabs(selected);
    // unsaved_ is set here: shows_ becomes now or apps only in showTabs(), which makes the note,
    // and the first-run path has returned above.
    UnsavedNote::show(*unsaved_, services_);
}

void PanelView::showFirstRun()
{
    clear();
    // Set even when there is no maker, so that later refreshes don't clear the panel again.
    shows_ = Shows::firstRun;
    if (!pages_.firstRun)
        return;
    FirstRunCallbacks callbacks{
        .openPhoneSettings = [this] { openSettingsOn(SettingsTopic::phone); },
        .done = [this] { finishOnboarding(); },
    };
    // The layout's addWidget() makes the panel the view's parent, which then owns it, hence
    // release().
    add(pages_.firstRun(services_, ui_, loop_, std::move(callbacks)).release());
}

void PanelView::showTabs(Tab selected)
{
    clear();
    shows_ = selected == Tab::apps ? Shows::apps : Shows::now;

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(headerSpacing);
    for (const auto& [title, tab] : {std::pair{"Now", Tab::now}, std::pair{"Apps", Tab::apps}}) {
        Button* button = tabButton(title, tab == selected);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Takes the spare width, which keeps the tabs at the left and the gear at the right.
    row->addStretch(1);
    auto* gear = new Button("", Button::Style::plain);
    gear->setSymbol("gearshape", gearPoints);
    gear->setTone(Tone::secondary);
    gear->setFixedSize(gearSide, gearSide);
    // The button has a symbol and no title, so assistive tools need a name to read out.
    gear->setAccessibleName("Settings");
    // The app's "Settings…" command is the one key of the whole app (the status controller's).
    gear->setToolTip("Settings (" + QString::fromStdString(KeyNames::text(KeyNames::settings)) + ")");
    // Leaves ui_.settingsTab as it is, unlike openSettingsOn().
    QObject::connect(gear, &QAbstractButton::clicked, this, [this] { actions_.openSettings(); });
    row->addWidget(gear, 0, Qt::AlignVCenter);
    add(header);
    unsaved_ = UnsavedNote::make();
    add(unsaved_);

    if (selected == Tab::now) {
        add(new NowTab(services_, ui_, loop_, [this] { openSettingsOn(SettingsTopic::phone); }));
        return;
    }
    add(new AppsView(services_, ui_, [this] { openSettingsOn(SettingsTopic::ai); }));
}

void PanelView::selectTab(Tab selected)
{
    services_.setUserDefault(tabKey, selected == Tab::apps ? "apps" : "now");
    redraw();
}

void PanelView::openSettingsOn(SettingsTopic topic)
{
    ui_.settingsTab = topic;
    actions_.openSettings();
}

void PanelView::finishOnboarding()
{
    services_.setUserDefault(onboardingKey, true);
    redraw();
}

// Old widgets leave the layout and are hidden at once, so the new view can take their place while
// they still await deletion.
void PanelView::clear()
{
    for (const QPointer<QWidget>& widget : shown_) {
        // The pointer is null where the widget has already been deleted elsewhere.
        if (!widget)
            continue;
        layout()->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    shown_.clear();
}

void PanelView::add(QWidget* widget)
{
    layout()->addWidget(widget);
    shown_.append(widget);
    // In a panel already on screen the new widget is shown right away; in a hidden one it appears
    // along with the panel.
    if (isVisible())
        widget->show();
}

} // namespace quorvello
