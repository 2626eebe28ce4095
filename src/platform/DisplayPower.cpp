#include "platform/DisplayPower.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "host/Host.h"

#include <limits>

namespace quorvello::DisplayPower {

namespace {

// The most online displays the list is asked for.
constexpr std::size_t listedAtMost = 16;

DisplayConfiguration& displays()
{
    return *Host::current().displayConfiguration;
}

// A switch that reports an unknown display has done what it could: the display is not there to switch.
bool switched(int result)
{
    return result == DisplayConfiguration::success || result == DisplayConfiguration::illegalArgument;
}

// The display id the marker holds, when it holds one.
std::optional<std::uint32_t> recordedDisplay()
{
    auto text = StateFiles::read(marker());
    auto id = text ? Numbers::parseUnsigned(Text::trimmed(*text)) : std::nullopt;
    if (!id || *id > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*id);
}

} // namespace

StateFiles::Path marker()
{
    return StateFiles::file("display-off");
}

bool canSwitch()
{
    return displays().canSwitchDisplays();
}

std::optional<std::uint32_t> builtIn()
{
    auto online = displays().onlineDisplays();
    if (!online)
        return std::nullopt;
    for (std::size_t i = 0; i < online->size() && i < listedAtMost; ++i)
        if ((*online)[i].builtIn)
            return (*online)[i].id;
    return std::nullopt;
}

bool turnOffBuiltIn()
{
    const auto display = builtIn();
    if (!canSwitch() || !display)
        return false;
    // A record left by an earlier switch-off that could not be undone stands for a screen that is off still.
    const bool recording = !StateFiles::exists(marker());
    if (recording) {
        StateFiles::writeAtomically(Numbers::integer(*display), marker());
        // Without its record the screen would stay off after a crash: it is not switched off then.
        if (!StateFiles::exists(marker()))
            return false;
    }
    if (switched(displays().switchDisplay(*display, false)))
        return true;
    if (recording)
        StateFiles::remove(marker());
    return false;
}

bool restoreBuiltIn()
{
    if (!StateFiles::exists(marker()))
        return true;
    auto target = builtIn();
    if (!target)
        target = recordedDisplay();
    if (!target || !switched(displays().switchDisplay(*target, true)))
        return false;
    StateFiles::remove(marker());
    return true;
}

bool sessionLocked()
{
    const auto session = displays().currentSession();
    if (!session || !session->is_object())
        return false;
    const auto locked = session->find("CGSSessionScreenIsLocked");
    return locked != session->end() && locked->is_boolean() && locked->get<bool>();
}

} // namespace quorvello::DisplayPower
