#pragma once

#include "platform/ConfigEnums.h"

#include <string_view>

namespace quorvello {

// What the lid-closed preset does to other apps, as the controls that show it say.
constexpr std::string_view presetTip(Preset preset)
{
    switch (preset) {
    case Preset::longest:
        return "Pauses other apps until you open the lid (music, calls and services agents use keep going)";
    case Preset::balanced:
        return "Slows other apps";
    case Preset::speed:
        return "Leaves apps alone (your per-app rules still apply)";
    }
    return {};
}

} // namespace quorvello
