/*
 * Builds the lid settings page and keeps it in step with the stored configuration. The constructor
 * creates all rows once, section by section, and refresh() then fills them from the services and
 * the shared state and decides which of them show. A person's change goes the other way: a row's
 * callback passes a small edit to store(), which applies it to a copy of the current configuration
 * and hands that to the services. Power figures are optional values, and a missing one gives a
 * dash or a hidden row.
 */
#include "settings/LidPage.h"

#include "core/Numbers.h"
#include "menubar/PresetTip.h"
#include "platform/LockSetting.h"
#include "platform/NetWatch.h"

namespace quorvello {

namespace {

// Below this a measured saving reads as nothing worth naming.
constexpr double smallestSaving = 0.05;

QString text(std::string_view text)
{
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString watts(double value)
{
    return QString::fromStdString(Numbers::fixed(value, 1) + " W");
}

// What a switch's label adds for the saving the power test measured under `key`: nothing before it ran.
QString savingSuffix(const std::map<std::string, double>& effects, const char* key)
{
    const auto found = effects.find(key);
    if (found == effects.end())
        return {};
    // A saving of 1.2 reads "saves 1.2 W". One of 0.03, or a negative one, falls through to the
    // text below, so that no label promises a saving of 0.0 W.
    if (found->second >= smallestSaving)
        return "  ·  saves " + watts(found->second);
    return "  ·  ≈0 W here";
}

// Two stored flags make four combinations but the picker has three choices: lockOnClose wins, so
// with both flags set the picker shows offLocks.
LidPage::Screen screenShown(const Config& config)
{
    if (config.lockOnClose)
        return LidPage::offLocks;
    return config.screenOffNoLock ? LidPage::offNoLock : LidPage::darkNoLock;
}

} // namespace

FormPage* lidPage(const SettingsContext& context)
{
    return new LidPage(context.services, context.state);
}

// The row pointers have no value until the builders run, so all four must finish before the first
// refresh(). Their order is the order of the sections on the page.
LidPage::LidPage(AppServices& services, SettingsState& state, QWidget* parent) : FormPage(services, state, parent)
{
    setObjectName("LidPage");
    buildScreen();
    buildInternet();
    buildSaving();
    buildFigures();
}

void LidPage::buildScreen()
{
    auto* section = addSection(new FormSection);
    screen_ = section->add(new PickerRow("Screen"));
    // Each pick writes both flags, so no earlier choice lingers: offLocks sets lockOnClose and
    // clears screenOffNoLock, offNoLock does the reverse, and darkNoLock clears both.
    screen_->onPick = [this](int choice) {
        store([choice](Config& config) {
            config.lockOnClose = choice == offLocks;
            config.screenOffNoLock = choice == offNoLock;
        });
    };
    lockWarning_ = section->add(
        new TextRow("Your Mac locks as soon as its screen turns off, so this will probably lock it.", Tone::orange));
    locks_ = section->add(new ValueRow("Your Mac locks"));
}

void LidPage::buildInternet()
{
    auto* section = addSection(
        new FormSection("Internet", "On an iPhone hotspot, set Wi‑Fi › Ask to join hotspots to Automatic."));
    hotspot_ = section->add(new ToggleRow("Remind me on an iPhone hotspot"));
    // The switch means the opposite of the stored flag: reminding is on while hotspotAutomatic is
    // false. refresh() negates it as well, and the two must stay in step.
    hotspot_->onToggle = [this](bool on) { store([on](Config& config) { config.hotspotAutomatic = !on; }); };
    auto* wifi = new Button("Open Wi-Fi Settings", Button::Style::bordered);
    connect(wifi, &QAbstractButton::clicked, this,
            [this] { services_.openURL(std::string(NetWatch::wifiSettingsURL)); });
    section->add(new FormRow(wifi));
}

void LidPage::buildSaving()
{
    auto* section = addSection(new FormSection("Saving Power"));
    preset_ = section->add(new PickerRow("Other apps"));
    preset_->onPick = [this](int preset) {
        store([preset](Config& config) { config.preset = static_cast<Preset>(preset); });
    };
    presetDescription_ = section->add(new TextRow("", Tone::secondary));

    // The second item is the key refresh() looks up in powerEffects(); a key not found there
    // leaves the label without a suffix. The keys are string literals, so the stored pointers stay
    // valid.
    measuredSavings_.emplace_back(addToggle(section, "Low Power Mode", &Config::lowPowerWhileClosed), "low_power");
    measuredSavings_.emplace_back(addToggle(section, "Pause simulators and previews", &Config::pauseSimulators),
                                  "simulators");
    shutDown_ = addToggle(section, "Shut them down instead", &Config::shutDownSimulators);
    shutDown_->setToolTip("Frees everything; they don't reopen by themselves");
    measuredSavings_.emplace_back(addToggle(section, "Pause apps holding the speakers", &Config::pauseBackgroundAudio),
                                  "audio");
    addToggle(section, "Pause Time Machine backups", &Config::pauseTimeMachine)
        ->setToolTip("Backups switch back on when the lid opens");
    addToggle(section, "Run builds on efficiency cores", &Config::slowBuildsWhileClosed)
        ->setToolTip("Experimental: the agent's compilers and build tools use less power but take several times longer");
}

void LidPage::buildFigures()
{
    auto* section = addSection(new FormSection);
    usingNow_ = section->add(new ValueRow("Using now, estimated"));
    openToClosed_ = section->add(new ValueRow("Lid open → closed"));
    savings_ = section->add(new ValueRow("Savings, measured"));
}

void LidPage::refresh()
{
    const Config& config = services_.config();
    const std::optional<std::int64_t> grace = state_.lockGrace.get();
    screen_->showValue({{darkNoLock, "Dark, no lock"}, {offNoLock, "Off, no lock (experimental)"}, {offLocks, "Off, locks"}},
                       screenShown(config));
    // An empty grace does not equal 0, so the warning shows only when the delay is known and is
    // zero, not when it could not be told.
    lockWarning_->setVisible(config.screenOffNoLock && grace == 0);
    locks_->setVisible(config.lockOnClose);
    locks_->showValue(text(LockSetting::describe(grace)));

    hotspot_->showValue(!config.hotspotAutomatic);

    std::vector<PickerRow::Choice> presets;
    for (const Preset preset : {Preset::longest, Preset::balanced, Preset::speed})
        presets.push_back({static_cast<int>(preset), text(shownName(preset))});
    preset_->showValue(presets, static_cast<int>(config.preset));
    presetDescription_->label()->setText(text(presetTip(config.preset)));
    showToggles();
    // Read once, so that the suffixes and the total below come from the same set of results.
    const std::map<std::string, double> effects = services_.powerEffects();
    for (const auto& [row, key] : measuredSavings_)
        row->setSuffix(savingSuffix(effects, key));
    // Hiding the row leaves its stored value alone, so it comes back as it was when pausing is
    // switched on again.
    shutDown_->setVisible(config.pauseSimulators);

    // The label from a reading taken now, the figure from the engine's.
    usingNow_->title()->setText(services_.powerMeasured() ? "Using now, measured" : "Using now, estimated");
    const std::optional<double> now = services_.systemWatts();
    usingNow_->showValue(now ? watts(*now) : "—");
    const std::optional<double> open = services_.learnedOpenDraw();
    const std::optional<double> closed = services_.learnedClosedDraw();
    // The comparison needs both figures. The test is for a value being there, not for its size, so
    // a draw of 0 would still show.
    openToClosed_->setVisible(open && closed);
    if (open && closed)
        openToClosed_->showValue(watts(*open) + " → " + watts(*closed));
    const auto total = effects.find("total");
    savings_->setVisible(total != effects.end());
    if (total != effects.end())
        savings_->showValue(watts(total->second));
}

} // namespace quorvello
