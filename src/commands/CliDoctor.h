#pragma once

#include "commands/CliDispatch.h"

namespace quorvello::CLI {

// `doctor`: the health check. Prints the state folder, whether the app runs, the watchdog, the sleep permission,
// whether sleep is switched off, a boot record that cannot be kept (by its own look, else by what a running app
// found, else by what it sees of the app itself), every change in force and, from a running app, its status.
// Changes nothing (no folder is created) and never starts the app; always 0.
int doctor(const Invocation& call);

} // namespace quorvello::CLI
