/*
 * Describes three actions to the Shortcuts system and carries out the one that a run names. The
 * catalog and perform are tied together by the action constants and the parameter name "minutes",
 * so a change to either has to be made on both sides. Titles and limits come from the intents,
 * which also do the work.
 */
#include "commands/QuorvelloShortcuts.h"

#include "commands/Intents.h"

namespace quorvello::QuorvelloShortcuts {

namespace {

// This text identifies the action in the catalog's list, in its spoken shortcut and in perform.
constexpr const char* keepAwake = "KeepAwakeIntent";
constexpr const char* letSleep = "LetSleepIntent";
constexpr const char* status = "StatusIntent";

// Adds no spaces of its own, so the pieces bring theirs: "" and " status" give the application's
// name followed by " status".
std::string withAppName(std::string_view before, std::string_view after)
{
    return std::string(before) + std::string(Shortcuts::applicationName) + std::string(after);
}

} // namespace

// Built on first use and then shared. The ${minutes} in the summary names the parameter declared
// above it.
const Shortcuts::Catalog& catalog()
{
    static const Shortcuts::Catalog actions{
        .actions = {{.type = keepAwake,
                     .title = std::string(KeepAwakeIntent::title),
                     .parameter = Shortcuts::Parameter{.name = "minutes",
                                                       .title = "Minutes",
                                                       .defaultValue = KeepAwakeIntent::defaultMinutes,
                                                       .minimum = KeepAwakeIntent::fewestMinutes,
                                                       .maximum = KeepAwakeIntent::mostMinutes},
                     .summary = "Keep Mac awake for ${minutes} minutes"},
                    {.type = letSleep, .title = std::string(LetSleepIntent::title), .parameter = {}, .summary = {}},
                    {.type = status, .title = std::string(StatusIntent::title), .parameter = {}, .summary = {}}},
        .appShortcuts = {{.action = keepAwake,
                          .phrase = withAppName("Keep my Mac awake with ", ""),
                          .shortTitle = "Keep Awake",
                          .systemImageName = "laptopcomputer"},
                         {.action = letSleep,
                          .phrase = withAppName("Let my Mac sleep with ", ""),
                          .shortTitle = "Let Sleep",
                          .systemImageName = "moon"},
                         {.action = status,
                          .phrase = withAppName("", " status"),
                          .shortTitle = "Status",
                          .systemImageName = "battery.75percent"}}};
    return actions;
}

// The engine is handed to the intent as it came, null included.
std::optional<Shortcuts::Answer> perform(const Shortcuts::Run& run, Engine* engine)
{
    if (run.action == keepAwake) {
        KeepAwakeIntent intent;
        // Only a whole number is taken. When minutes are missing, or come as 30.5 or "30", the
        // intent keeps the value it was created with.
        if (const auto minutes = run.parameters.find("minutes");
            minutes != run.parameters.end() && minutes->is_number_integer())
            intent.minutes = minutes->get<std::int64_t>();
        return intent.perform(engine);
    }
    if (run.action == letSleep)
        return LetSleepIntent().perform(engine);
    if (run.action == status)
        return StatusIntent().perform(engine);
    // An action that is not in the catalog gives no answer at all.
    return std::nullopt;
}

} // namespace quorvello::QuorvelloShortcuts
