/*
 * Ties a power assertion to the life of an object: begin() creates the assertion and the
 * destructor releases it. The object cannot be copied, so two activities never release the same id
 * through a copy.
 */
#include "platform/ProcessActivity.h"

#include "platform/ProcessAssertions.h"

#include <string>

namespace quorvello {

std::unique_ptr<ProcessActivity> ProcessActivity::begin(std::string_view reason)
{
    const auto assertion = ProcessAssertions::create("PreventUserIdleSystemSleep", std::string(reason));
    if (!assertion)
        return nullptr;
    return std::unique_ptr<ProcessActivity>(new ProcessActivity(*assertion));
}

ProcessActivity::~ProcessActivity()
{
    ProcessAssertions::release(assertion_);
}

} // namespace quorvello
