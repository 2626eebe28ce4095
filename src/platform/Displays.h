#pragma once

// The displays attached to the machine.
namespace quorvello::Displays {

// At least one online display is not the built-in one; false when the displays cannot be listed.
bool externalConnected();

} // namespace quorvello::Displays
