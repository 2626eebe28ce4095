#pragma once

#include "menubar/AppServices.h"
#include "menubar/Controls.h"

// The place where a view tells that the settings in force could not be saved: the warning in red, under what the
// person changes, and nothing while the settings are on disk. Its view shows it again at each change of the services.
namespace quorvello::UnsavedNote {

// An empty, hidden note that wraps.
TextLabel* make();
// Shows the services' warning on the settings, or hides the note while there is none.
void show(TextLabel& note, const AppServices& services);

} // namespace quorvello::UnsavedNote
