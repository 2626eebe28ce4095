#include "agents/AIConnect.h"

namespace quorvello::AIConnect {

// Registering with the agents comes with the integrations; until then nothing of Quorvello's is registered
// anywhere, so there is nothing to remove.
void disconnectAll() {}

} // namespace quorvello::AIConnect
