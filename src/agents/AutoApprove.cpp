#include "agents/AutoApprove.h"

namespace quorvello::AutoApprove {

bool endUnwatched()
{
    return false;
}

} // namespace quorvello::AutoApprove
