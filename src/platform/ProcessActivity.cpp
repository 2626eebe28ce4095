#include "platform/ProcessActivity.h"

namespace quorvello {

// The power assertions of this process come with the lid-closed session, which creates and releases them; until
// then no activity is taken, and its work runs without one.
std::unique_ptr<ProcessActivity> ProcessActivity::begin(std::string_view)
{
    return nullptr;
}

} // namespace quorvello
