#include "platform/Brightness.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "host/Host.h"
#include "platform/DisplayPower.h"

#include <algorithm>
#include <cmath>

namespace quorvello::Brightness {

namespace {

// A recorded brightness this low (or none) would leave the screen dark: half brightness is put back instead.
constexpr float tooDark = 0.02f;
constexpr float fallback = 0.5f;

DisplayConfiguration& displays()
{
    return *Host::current().displayConfiguration;
}

// The brightness to put back for the marker's text.
float toPutBack(std::string_view text)
{
    const auto value = Numbers::parseDouble(Text::trimmed(text));
    const float level = value ? static_cast<float>(*value) : fallback;
    if (std::isnan(level) || level <= tooDark)
        return fallback;
    return std::clamp(level, 0.0f, 1.0f);
}

} // namespace

StateFiles::Path marker()
{
    return StateFiles::file("brightness-restore");
}

std::optional<float> get()
{
    const auto display = DisplayPower::builtIn();
    const auto level = display ? displays().brightness(*display) : std::nullopt;
    if (!level || !(*level >= 0))
        return std::nullopt;
    return level;
}

bool dimForClosedLid()
{
    const auto display = DisplayPower::builtIn();
    if (!display)
        return false;
    const bool recording = !StateFiles::exists(marker());
    if (recording) {
        const auto level = get();
        if (!level)
            return false;
        StateFiles::writeAtomically(recorded(*level), marker());
        // Without its record the screen would stay dark after a crash: it is not dimmed then.
        if (!StateFiles::exists(marker()))
            return false;
    }
    if (displays().setBrightness(*display, 0.0f) == 0)
        return true;
    // Nothing was dimmed, so there is nothing to put back.
    if (recording)
        StateFiles::remove(marker());
    return false;
}

void restore()
{
    const auto text = StateFiles::read(marker());
    const auto display = DisplayPower::builtIn();
    if (!text || !display)
        return;
    if (displays().setBrightness(*display, toPutBack(*text)) == 0)
        StateFiles::remove(marker());
}

std::string recorded(float level)
{
    std::string text = Numbers::shortestFloat(level);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace quorvello::Brightness
