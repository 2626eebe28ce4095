#pragma once

#include "commands/CliDispatch.h"

namespace quorvello::CLI {

// `power test [--screen] [--detailed] [--json]`: starts the lid-closed power test in the app and waits for its
// result, asking for the power report every 5 seconds: the report when the test is done (0), "quorvello: power
// test <state>" when it was aborted or never ran (1), or, after 420 seconds (1,500 with --detailed), a line saying
// it did not finish in time (1); the test itself goes on in the app. A report that does not come counts as a test
// still running. A refused start is printed as a failed reply (1).
int powerTest(const Invocation& call);

} // namespace quorvello::CLI
