#pragma once

#include <string_view>

namespace quorvello {

// The steps an agent follows to set Quorvello up with its person: printed by `quorvello prompt`, answered by the
// MCP server and offered for copying in the settings.
inline constexpr std::string_view setupPrompt =
    "Quorvello is installed on this Mac. It keeps the Mac awake with the lid closed while you (and other agents) "
    "work, and cuts power use while the lid is shut. You can control all of it through the `quorvello` MCP tools "
    "(or the `quorvello` command). Set it up for me:\n"
    "\n"
    "1. Call quorvello_settings and quorvello_power to see every setting and what is using power right now.\n"
    "2. Ask me, in one short message: which apps must keep running at full speed with the lid shut (music, "
    "calls, a local model, Docker...), whether my Mac should stay awake only while agents work or always, and "
    "whether I'm OK with a lock screen when I open the lid in exchange for the screen turning fully off (the "
    "biggest saving).\n"
    "3. Apply the strongest savings that don't touch what I named: preset max_battery, pause_simulators, "
    "pause_background_audio, low_power, per-app rules with quorvello_set_app_rule, and lock_on_close only if I "
    "said yes.\n"
    "4. If my lid is closed, run quorvello_power_test and tell me what each saving is worth in watts.\n"
    "5. From now on, call quorvello_keep_awake before long work and quorvello_release when it's done.\n"
    "\n"
    "Never turn off the heat guard or lower the battery limit; Quorvello won't let you, and that's on purpose.";

} // namespace quorvello
