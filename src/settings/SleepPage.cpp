/*
 * Builds the form for sleeping, waking and the battery floor, and keeps it in step with the stored
 * settings. The constructor lays out the sections, and each control's callback either changes a
 * field of Config through store() or calls a service. The other direction is refresh(), which
 * reads Config and sets values and visibility on the rows. The row pointers have no value until
 * the build methods have run, so refresh() must not be called before the constructor is done.
 */
#include "settings/SleepPage.h"

#include "core/Numbers.h"
#include "engine/PanelFormat.h"
#include "engine/PanelFormatTime.h"
#include "host/Host.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace quorvello {

namespace {

// The time a wake is set for when the person switches it on.
constexpr int wakeHour = 7;
// The battery slider runs from 0 to 50 percent in steps of 5; 0 means no floor and reads "Never".
constexpr int floorStep = 5;
constexpr int floorLimit = 50;

// The picker's choices: the usual ones and the current value, each once, smallest first.
std::vector<PickerRow::Choice> withCurrent(std::set<int> values, int current, QString (*title)(int))
{
    // The set sorts and drops duplicates: a current value of 7 lands between 5 and 10, while a
    // current value of 10 adds nothing. Without it, a stored value outside the usual ones would
    // have no row to show.
    values.insert(current);
    std::vector<PickerRow::Choice> choices;
    for (const int value : values)
        choices.push_back({value, title(value)});
    return choices;
}

QString minutes(int value)
{
    return QString::fromStdString(Numbers::integer(value) + " min");
}

QString awakeFor(int value)
{
    return QString::fromStdString(PanelFormat::awakeDuration(value));
}

Time now()
{
    // The time is taken from the current host's clock, so a host with another clock also moves the
    // wake times computed here.
    return Host::current().clock->now();
}

} // namespace

FormPage* sleepPage(const SettingsContext& context)
{
    // The page is made without a parent; the layout that it is added to gives it one.
    return new SleepPage(context.services, context.state);
}

SleepPage::SleepPage(AppServices& services, SettingsState& state, QWidget* parent) : FormPage(services, state, parent)
{
    setObjectName("SleepPage");
    auto* awake = addSection(new FormSection("Also keeps it awake"));
    addToggle(awake, "Claude app keeps it awake", &Config::countClaudeApp);
    addToggle(awake, "Downloads and exports keep it awake", &Config::countRequests)
        ->setToolTip("Any app that asks macOS to stay awake");
    buildSleepWhenDone();
    buildWake();
    buildSafety();
}

void SleepPage::buildSleepWhenDone()
{
    auto* section = addSection(new FormSection);
    addToggle(section, "Sleep when the work is done", &Config::sleepWhenDone);
    quiet_ = section->add(new PickerRow("After nothing happens for"));
    // The change is handed over as a function on Config, so this row touches its one field and
    // leaves the others as they are.
    quiet_->onPick = [this](int value) { store([value](Config& config) { config.quietMinutes = value; }); };
}

void SleepPage::buildWake()
{
    auto* section =
        addSection(new FormSection("Waking Up", "Wakes briefly at each check to pick up a wake from your phone."));
    wakeAt_ = section->add(new ToggleRow("Wake at a set time"));
    wakeAt_->onToggle = [this](bool on) {
        // Switching on asks for the next time the clock reads 7:00, counted from now; switching
        // off clears the wake.
        if (on)
            services_.setWake(PanelFormatTime::next(wakeHour, now()), std::nullopt);
        else
            services_.setWake(std::nullopt, std::nullopt);
    };
    wakeTime_ = section->add(new TimeRow("Wake at"));
    wakeTime_->onPick = [this](int hour, int minute) {
        // When no moment can be worked out for the hour and minute, the wake set before stays.
        if (const auto at = PanelFormatTime::nextAt(hour, minute, now()))
            services_.setWake(*at, std::nullopt);
    };
    wakeFor_ = section->add(new PickerRow("Then stay awake for"));
    wakeFor_->onPick = [this](int value) { store([value](Config& config) { config.wakeForMinutes = value; }); };
    checkIn_ = section->add(new PickerRow("Check for a wake from your phone"));
    checkIn_->onPick = [this](int value) { services_.setCheckIn(value); };

    // The setup runs here, password prompt and all, without pinning the popover.
    auto* needsSetUp = new QWidget;
    auto* row = new QHBoxLayout(needsSetUp);
    row->setContentsMargins(0, 0, 0, 0);
    auto* why = new TextLabel("Needs Set Up to run once more after this update.", TextStyle::caption, Tone::secondary);
    why->setWordWrap(true);
    row->addWidget(why, 1);
    auto* setUp = new Button("Set Up", Button::Style::bordered);
    connect(setUp, &QAbstractButton::clicked, this, [this] { services_.runSetup(); });
    row->addWidget(setUp, 0, Qt::AlignVCenter);
    // Text and button are wrapped in one row so that refreshWake() can hide them together.
    setUp_ = section->add(new FormRow(needsSetUp));
}

void SleepPage::buildSafety()
{
    auto* section = addSection(new FormSection("Safety"));
    // The label line and the slider share one widget, which makes them a single row of the form.
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->addWidget(new TextLabel("Sleep at battery level", TextStyle::body));
    line->addStretch(1);
    floorValue_ = new TextLabel("", TextStyle::body, Tone::secondary);
    line->addWidget(floorValue_);
    rows->addLayout(line);
    floor_ = new StepSlider(0, floorLimit, floorStep);
    // The visible label is a separate widget, so the slider needs a name of its own for assistive
    // technology.
    floor_->setAccessibleName("Sleep at battery level");
    floor_->onMove = [this](int value) { store([value](Config& config) { config.batteryFloor = value; }); };
    rows->addWidget(floor_);
    section->add(new FormRow(column));
    floorWarning_ = section->add(new TextRow("It keeps going until the battery runs out.", Tone::orange));
    addToggle(section, "Only stay awake when plugged in", &Config::onlyOnPower);
    addToggle(section, "Heat guard", &Config::heatGuard);
}

void SleepPage::refresh()
{
    const Config& config = services_.config();
    showToggles();
    // The quiet time matters only when sleeping after the work is on, so its row is hidden
    // otherwise.
    quiet_->setVisible(config.sleepWhenDone);
    quiet_->showValue(withCurrent({1, 2, 5, 10, 20, 30, 60}, config.quietMinutes, minutes), config.quietMinutes);
    refreshWake(config);
    // A floor of 0 reads "Never" and one of 20 reads "20%".
    floorValue_->setText(config.batteryFloor == 0 ? QString("Never")
                                                  : QString::fromStdString(Numbers::integer(config.batteryFloor) + "%"));
    floor_->showValue(config.batteryFloor);
    floorWarning_->setVisible(config.batteryFloor == 0);
}

void SleepPage::refreshWake(const Config& config)
{
    // While waking isn't ready, the toggle and the check-in picker are disabled but still show
    // their stored values, and the Set Up row appears.
    const bool ready = services_.wakeReady();
    const bool wakes = config.wakeAt.has_value();
    wakeAt_->showValue(wakes);
    wakeAt_->control()->setEnabled(ready);
    wakeTime_->setVisible(wakes);
    wakeFor_->setVisible(wakes);
    // The stored wake is read only when there is one. It is kept in Unix seconds and turned into
    // an hour and a minute; if that fails, the row keeps the time it last showed.
    if (wakes) {
        if (const auto shown = PanelFormatTime::hourAndMinute(fromUnixSeconds(*config.wakeAt)))
            wakeTime_->showValue(shown->hour, shown->minute);
    }
    wakeFor_->showValue(withCurrent({15, 30, 60, 120}, config.wakeForMinutes, awakeFor), config.wakeForMinutes);
    // Zero minutes is how "Never" is stored.
    checkIn_->showValue({{0, "Never"}, {15, "Every 15 min"}, {30, "Every 30 min"}, {60, "Every hour"}},
                        config.checkInMinutes);
    checkIn_->control()->setEnabled(ready);
    setUp_->setVisible(!ready);
}

} // namespace quorvello
