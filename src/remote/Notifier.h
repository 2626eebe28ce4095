#pragma once

namespace quorvello {

// The agent alerts and the engine's notes as local notifications and pushes. They come with their own work; until
// then the notifier the app makes at start-up does nothing, and the engine keeps its notes in `pendingNotes`.
class Notifier {};

} // namespace quorvello
