#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// The enumerations of the settings and the words they are stored as in config.json. A stored word is matched
// exactly, case included; the words of the command vocabulary are a separate matter (CommandCenter).
namespace quorvello {

// When to stay awake: auto ("When Busy") while work goes on, on ("Always") until turned off, off for normal
// sleep (explicit holds still work). `auto_` because `auto` is taken by the language.
enum class Mode { off, auto_, on };

// What other apps do while the lid is closed: longest pauses them, balanced slows them, speed leaves them.
enum class Preset { longest, balanced, speed };

// One app's override of the preset while the lid is closed.
enum class AppRule { leave, slow, pause };

// The text next to the menu-bar icon.
enum class MenuBarText { none, battery, watts, timeLeft, timer };

enum class AppearanceChoice { system, light, dark };

// Every case of an enumeration in declaration order, each with its stored word.
template <typename E>
struct StoredWords;

template <>
struct StoredWords<Mode> {
    static constexpr std::array<std::pair<Mode, std::string_view>, 3> all{{
        {Mode::off, "off"},
        {Mode::auto_, "auto"},
        {Mode::on, "on"},
    }};
};

template <>
struct StoredWords<Preset> {
    static constexpr std::array<std::pair<Preset, std::string_view>, 3> all{{
        {Preset::longest, "longest"},
        {Preset::balanced, "balanced"},
        {Preset::speed, "speed"},
    }};
};

template <>
struct StoredWords<AppRule> {
    static constexpr std::array<std::pair<AppRule, std::string_view>, 3> all{{
        {AppRule::leave, "leave"},
        {AppRule::slow, "slow"},
        {AppRule::pause, "pause"},
    }};
};

template <>
struct StoredWords<MenuBarText> {
    static constexpr std::array<std::pair<MenuBarText, std::string_view>, 5> all{{
        {MenuBarText::none, "none"},
        {MenuBarText::battery, "battery"},
        {MenuBarText::watts, "watts"},
        {MenuBarText::timeLeft, "timeLeft"},
        {MenuBarText::timer, "timer"},
    }};
};

template <>
struct StoredWords<AppearanceChoice> {
    static constexpr std::array<std::pair<AppearanceChoice, std::string_view>, 3> all{{
        {AppearanceChoice::system, "system"},
        {AppearanceChoice::light, "light"},
        {AppearanceChoice::dark, "dark"},
    }};
};

// The word a case is stored as: storedWord(Mode::auto_) is "auto".
template <typename E>
constexpr std::string_view storedWord(E value)
{
    for (const auto& [each, word] : StoredWords<E>::all)
        if (each == value)
            return word;
    return {};
}

// The case stored as this word, exactly as written; nothing for any other text.
template <typename E>
constexpr std::optional<E> fromStoredWord(std::string_view word)
{
    for (const auto& [each, stored] : StoredWords<E>::all)
        if (stored == word)
            return each;
    return std::nullopt;
}

// The mode as the person sees it named: "Off", "When Busy", "Always".
constexpr std::string_view shownName(Mode mode)
{
    switch (mode) {
    case Mode::off:
        return "Off";
    case Mode::auto_:
        return "When Busy";
    case Mode::on:
        return "Always";
    }
    return {};
}

// The preset as the person sees it named: "Max Battery", "Balanced", "Full Speed".
constexpr std::string_view shownName(Preset preset)
{
    switch (preset) {
    case Preset::longest:
        return "Max Battery";
    case Preset::balanced:
        return "Balanced";
    case Preset::speed:
        return "Full Speed";
    }
    return {};
}

// The preset as commands, the MCP server and the phone write it: max_battery, balanced or full_speed.
constexpr std::string_view presetWord(Preset preset)
{
    switch (preset) {
    case Preset::longest:
        return "max_battery";
    case Preset::balanced:
        return "balanced";
    case Preset::speed:
        return "full_speed";
    }
    return {};
}

// Every case in declaration order.
template <typename E>
constexpr std::array<E, StoredWords<E>::all.size()> allCases()
{
    std::array<E, StoredWords<E>::all.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = StoredWords<E>::all[i].first;
    return cases;
}

} // namespace quorvello
