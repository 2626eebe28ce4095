#pragma once

#include "core/Json.h"
#include "platform/BackgroundWork.h"

#include <string>

namespace quorvello {

class Engine;

// The things likely to waste power with the lid closed, each with the setting that fixes it and what the lid-closed
// power test measured for it: the screen (only on a machine with a lid), simulators and previews, background audio,
// busy apps, an external display (only while one is attached) and Low Power Mode, in that order.
namespace PowerSuspects {

// The power test's figure for one saving ("apps", "screen", ...) or for "total", "closed_with" and "closed_without",
// rounded to one decimal; null when it was not measured.
Json measured(const Engine& engine, const std::string& key);
// The suspects as the engine and `found`, the work no window shows, have them now.
Json list(const Engine& engine, const BackgroundWork::Found& found);

} // namespace PowerSuspects

} // namespace quorvello
