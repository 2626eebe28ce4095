#pragma once

#include <string>

// The closing lines of `rescue`, word for word as a person reads them.
namespace quorvello::testing::rescueSays {

// Every change undone and the app stopped.
inline const std::string allBack =
    "Everything Quorvello changed is back to how it was. Quorvello is stopped; open it again when you want it.\n";
// A step that failed, with what the person does by hand instead.
inline const std::string byHand =
    "By hand: sudo pmset -a disablesleep 0 switches sleep back on; quit and reopen any app listed above.\n";
// An app that would not quit.
inline const std::string stillRuns =
    "Quorvello is still running and may redo its changes (quit it from the menu bar).\n";

} // namespace quorvello::testing::rescueSays
