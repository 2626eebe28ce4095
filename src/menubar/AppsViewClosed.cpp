// The Apps tab's two lower sections: the lid-closed preset with what it would do now, and the other apps' power.
#include "menubar/AppsView.h"

#include "host/Host.h"
#include "menubar/AppsTexts.h"
#include "menubar/Controls.h"
#include "menubar/EnergyRow.h"
#include "menubar/PlainText.h"
#include "menubar/PresetTip.h"
#include "menubar/SteadyOrder.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <map>

namespace quorvello {

namespace {

constexpr QSize spinnerSize(24, 6);

QString shown(std::string_view text)
{
    // A string_view need not end in a null byte, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Button* accentButton(const QString& title)
{
    auto* button = new Button(title, Button::Style::plain);
    button->setTone(Tone::accent);
    button->setTextStyle(TextStyle::subheadline);
    return button;
}

} // namespace

QWidget* AppsView::whileClosed()
{
    std::vector<EqualSegments<Preset>::Item> items;
    // The segments come from the enum's own cases, so a preset added there appears here without a
    // change.
    for (const Preset preset : allCases<Preset>())
        items.emplace_back(preset, shown(shownName(preset)));
    presets_ = new EqualSegments<Preset>(std::move(items), [this](const Preset& preset) {
        // Starts from the config as it is at the click, so only the preset differs in what is
        // applied.
        Config changed = services_.config();
        changed.preset = preset;
        services_.apply(std::move(changed), true);
    });
    plan_ = new TextLabel("", TextStyle::caption, Tone::secondary);
    plan_->setWordWrap(true);
    auto* content = new QVBoxLayout;
    content->addWidget(presets_);
    content->addWidget(plan_);
    // The whole section is kept, title included, so that showWhileClosed can hide it in one step.
    lidSection_ = section(new TextLabel("When the lid is closed", TextStyle::subheadline, Tone::secondary), nullptr,
                          content);
    return lidSection_;
}

QWidget* AppsView::otherApps()
{
    measure_ = accentButton("Measure");
    measure_->setToolTip("Applies these rules for about 5 seconds and reads each app's real power before and after");
    connect(measure_, &QAbstractButton::clicked, this, [this] { services_.measureSavings(); });
    auto* spinner = new QProgressBar;
    // An equal minimum and maximum make QProgressBar a busy indicator with no percentage, as the
    // measurement reports no progress here.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(spinnerSize);
    spinner->setAccessibleName("Measuring");
    measuring_ = spinner;
    // The button and the spinner share the header's end; showOtherApps makes exactly one of them
    // visible.
    auto* accessory = new QWidget;
    auto* place = new QHBoxLayout(accessory);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(measure_);
    place->addWidget(measuring_, 0, Qt::AlignVCenter);

    energy_ = new KeyedRows<EnergyRow>(contentSpacing);
    showMore_ = accentButton("");
    connect(showMore_, &QAbstractButton::clicked, this, [this] {
        showAll_ = !showAll_;
        // showAll_ belongs to this view and not to the engine, so the section is redrawn directly
        // instead of waiting for an engine change.
        showOtherApps();
    });
    measured_ = new TextLabel("", TextStyle::caption, Tone::secondary);
    auto* content = new QVBoxLayout;
    content->addWidget(energy_);
    content->addWidget(showMore_, 0, Qt::AlignLeft);
    content->addWidget(measured_);
    otherTitle_ = new TextLabel("", TextStyle::subheadline, Tone::secondary);
    otherSection_ = section(otherTitle_, accessory, content);
    return otherSection_;
}

void AppsView::showWhileClosed()
{
    // Without a lid the section and its divider are hidden and their texts left as they were.
    const bool lid = services_.hasLid();
    lidDivider_->setVisible(lid);
    lidSection_->setVisible(lid);
    if (!lid)
        return;
    const Preset preset = services_.config().preset;
    presets_->setValue(preset);
    presets_->setToolTip(shown(presetTip(preset)));
    // One plan feeds both the line and its tooltip, so the counts and the names describe the same
    // state.
    const ClosedPlan plan = services_.closedPlan();
    plan_->setText(shown(AppsTexts::planLine(plan)));
    plan_->setToolTip(PlainText::toolTip(AppsTexts::planNames(plan)));
}

// The person's apps that draw 0.05 W or more and may get a rule, highest draw first in the steady order: at every
// sample the draws move, and rows that swapped places on them would jump under the pointer. With the lid shut, the
// apps the plan pauses or slows draw next to nothing: they stay listed, as the plan line counts them, so that their
// rules can be seen and changed.
std::vector<AppUsage> AppsView::listedApps()
{
    // With the lid open the map is empty, so no app counts as held back and watts alone decide.
    // The map is held by value, so nothing here refers into the plan the call returned.
    const auto rules = services_.lidClosed() ? services_.closedPlan().rules : std::map<std::string, AppRule>();
    const auto heldBack = [&](const AppUsage& app) {
        // An app without a rule, or with the rule leave, is not held back.
        const auto found = rules.find(app.id);
        return found != rules.end() && found->second != AppRule::leave;
    };
    // An app drawing 0.04 W is left out while the lid is open, but listed with the lid shut if the
    // plan pauses or slows it. A protected app is left out in both cases.
    std::vector<AppUsage> listed;
    for (AppUsage& app : services_.userApps())
        if ((app.watts >= listedWatts || heldBack(app)) && !services_.isProtected(app))
            listed.push_back(std::move(app));
    // The previous order must be read before it is replaced below; clearing it first would lose
    // the steady places. It lives in ui_, and ids that are no longer listed drop out of it.
    listed = SteadyOrder::arranged(std::move(listed), ui_.otherAppsOrder);
    ui_.otherAppsOrder.clear();
    std::ranges::transform(listed, std::back_inserter(ui_.otherAppsOrder), &AppUsage::id);
    return listed;
}

void AppsView::showOtherApps()
{
    // Called once per redraw and its result reused, because the call also rewrites the remembered
    // order.
    const std::vector<AppUsage> apps = listedApps();
    otherDivider_->setVisible(!apps.empty());
    otherSection_->setVisible(!apps.empty());
    if (apps.empty())
        return;

    const Preset preset = services_.config().preset;
    // The listed apps are none of them protected: each counts by its rule.
    double now = 0;
    double closed = 0;
    // The sums run over all listed apps, including those behind "Show More". An app drawing 2 W
    // whose rule keeps half adds 2 to now and 1 to closed.
    for (const AppUsage& app : apps) {
        now += app.watts;
        // Rules are looked up by bundle ID and name, whereas the rows below are keyed by id.
        closed += app.watts * keptShare(services_.rule(app.bundleID, preset, app.name));
    }
    otherTitle_->setText(shown(AppsTexts::otherAppsTitle(now, closed)));

    const bool limited = apps.size() > appsBeforeMore;
    // With seven apps, four rows show and the button reads "Show 3 More"; after a click all seven
    // show and it reads "Show Fewer". With four or fewer all show and the button is hidden, while
    // showAll_ keeps its value for when the list grows again.
    const std::size_t rows = limited && !showAll_ ? appsBeforeMore : apps.size();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < rows; ++i)
        keys.push_back(apps[i].id);
    energy_->show(
        keys, [&](std::size_t i) { return new EnergyRow(services_, apps[i]); },
        [&](EnergyRow& row, std::size_t i) { row.update(apps[i]); });
    showMore_->setVisible(limited);
    showMore_->setText(showAll_ ? "Show Fewer" : "Show " + QString::number(apps.size() - appsBeforeMore) + " More");
    showMore_->updateGeometry();

    const auto result = AppsTexts::measuredLine(services_.lastTest(), Host::current().clock->now());
    measured_->setText(shown(result.value_or("")));
    // Hidden when there is no result to tell, so that an empty label takes no room.
    measured_->setVisible(result.has_value());

    const bool measuring = services_.measuring();
    measure_->setVisible(!measuring);
    measuring_->setVisible(measuring);
    // Besides a running measurement, a closed lid together with a hold in force disables the
    // button, which then stays visible but grey.
    measure_->setEnabled(!measuring && !(services_.lidClosed() && services_.holding()));
}

} // namespace quorvello
