#include "platform/TimeMachine.h"

namespace quorvello::TimeMachine {

StateFiles::Path marker()
{
    return StateFiles::file("timemachine-restore");
}

bool resume()
{
    return !StateFiles::exists(marker());
}

} // namespace quorvello::TimeMachine
