// The General tab: how the app presents itself (login item, menu-bar text, live lid icon, Dock icon, appearance,
// notch island, hot key), followed by the About section.
#include "core/KeyNames.h"
#include "settings/AboutSection.h"
#include "settings/PageParts.h"

#include <array>
#include <utility>

namespace quorvello {

namespace {

// Counted in characters, as setMinimumContentsLength() takes it.
constexpr int menuBarLength = 12;

// The array is as long as the list of stored words for the enum. A label too many does not
// compile; one too few leaves a last pair with a null label, so a new stored word needs its line
// in the table below.
template <typename Choice>
using Labels = std::array<std::pair<Choice, const char*>, StoredWords<Choice>::all.size()>;

constexpr Labels<MenuBarText> menuBarTexts{{
    {MenuBarText::none, "Icon Only"},
    {MenuBarText::battery, "Battery %"},
    {MenuBarText::watts, "Watts"},
    {MenuBarText::timeLeft, "Battery Time Left (Lid Closed)"},
    {MenuBarText::timer, "Always Timer Countdown"},
}};

constexpr Labels<AppearanceChoice> appearances{{
    {AppearanceChoice::system, "Match System"},
    {AppearanceChoice::light, "Light"},
    {AppearanceChoice::dark, "Dark"},
}};

// Each choice carries its enumerator as an int, which the onPick callbacks cast back to the enum;
// the order of the table is the order of the list.
template <typename Choice>
std::vector<PickerRow::Choice> choices(const Labels<Choice>& labels)
{
    std::vector<PickerRow::Choice> all;
    for (const auto& [value, label] : labels)
        all.push_back({static_cast<int>(value), label});
    return all;
}

// Adds its two sections to the page when constructed, then only updates the three rows it keeps
// pointers to.
class GeneralSection final : public PagePart {
public:
    GeneralSection(PartsPage& page, const SettingsContext& context)
        : context_(context), login_(new ToggleRow("Open at login")), menuBar_(new PickerRow("Menu bar shows")),
          appearance_(new PickerRow("Appearance"))
    {
        // Both name objects that the context refers to, not locals of this constructor, so the
        // callbacks can capture them by reference and still use them after it returns.
        AppServices& services = context_.services;
        SettingsState& state = context_.state;
        auto* presence = page.addSection(new FormSection);
        presence->add(login_);
        // What the system made of the request shows: a registration that did not take leaves the switch off.
        login_->onToggle = [this, &services, &state](bool on) {
            // The click has already flipped the switch, so the system's answer must be read after
            // the request and shown again: if on is asked for and launchAtLogin() still gives
            // false, the last line turns the switch back off. The result goes to the shared state
            // and not through store(), as it is no field of Config here.
            services.setLaunchAtLogin(on);
            state.login = services.launchAtLogin();
            login_->showValue(state.login.get());
        };
        presence->add(menuBar_);
        // Narrower than its longest choice, which it shortens while closed, so that its title keeps to one line
        // beside it in the popover.
        menuBar_->control()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        menuBar_->control()->setMinimumContentsLength(menuBarLength);
        menuBar_->onPick = [&page](int picked) {
            page.store([picked](Config& config) { config.menuBarText = static_cast<MenuBarText>(picked); });
        };
        // Without a lid the row is not made at all, and the stored liveLidIcon stays as it is.
        if (services.hasLid())
            page.addToggle(presence, "Icon follows the real lid angle", &Config::liveLidIcon);
        page.addToggle(presence, "Show in Dock", &Config::showInDock);

        auto* looks = page.addSection(new FormSection);
        looks->add(appearance_);
        appearance_->onPick = [&page](int picked) {
            page.store([picked](Config& config) { config.appearance = static_cast<AppearanceChoice>(picked); });
        };
        page.addToggle(looks, "Notch island", &Config::notchIsland)
            ->setToolTip("Short announcements pop out of the notch; hover for controls");
        page.addToggle(looks, QString::fromStdString(KeyNames::text(KeyNames::hotKey)) + " switches mode",
                       &Config::hotkey)
            ->setToolTip("Off → When Busy → Always");
    }

    // The switches made with addToggle() are not shown here: they are bound to the page, whose
    // showToggles() sets them. Building the choices anew on each call does not refill the lists,
    // since PickerRow compares them first.
    void refresh() override
    {
        const Config& config = context_.services.config();
        login_->showValue(context_.state.login.get());
        menuBar_->showValue(choices(menuBarTexts), static_cast<int>(config.menuBarText));
        appearance_->showValue(choices(appearances), static_cast<int>(config.appearance));
    }

private:
    const SettingsContext context_;
    ToggleRow* login_;
    PickerRow* menuBar_;
    PickerRow* appearance_;
};

} // namespace

// The parts are added in the order they should appear, with About last.
FormPage* generalPage(const SettingsContext& context)
{
    auto* page = new PartsPage(context);
    page->add<GeneralSection>();
    page->add<AboutSection>();
    return page;
}

} // namespace quorvello
