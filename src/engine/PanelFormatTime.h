#pragma once

#include "core/Clock.h"

// Times of day that the person picks, as dates. Plain C++ without Qt, so that the commands use them too.
namespace quorvello::PanelFormatTime {

// The next `hour` o'clock (clamped to 0...23) in the local time zone that lies more than a minute after `now`:
// today's when that is still far enough ahead, else tomorrow's. On a day when that time does not exist it is the
// next time that does; when it comes twice, the first.
Time next(int hour, Time now);

} // namespace quorvello::PanelFormatTime
