#pragma once

#include <string_view>

namespace quorvello::CLI {

// What `quorvello`, `quorvello help` and an unknown verb print (a line feed follows when printed).
inline constexpr std::string_view usageText =
    "quorvello: keep your Mac awake with the lid closed, without wasting battery.\n"
    "\n"
    "  quorvello status [--json]              what it's doing and why\n"
    "  quorvello auto | off                   switch mode\n"
    "  quorvello on|always [--for 2h]         keep awake no matter what\n"
    "  quorvello sleep                        let it sleep now (agents wait until the lid opens again)\n"
    "  quorvello hold [--for 90m] [--reason \"training\"] [--pid N]\n"
    "                                    keep awake until time runs out, the process exits, or release\n"
    "  quorvello release [id]                 end one hold, or all of them\n"
    "  quorvello wake-at 07:00 [--for 30m]    wake from sleep at that time and stay awake a while (off cancels)\n"
    "  quorvello check-in 0|15|30|60          while asleep with the lid shut, wake this often to pick up a wake from the phone\n"
    "  quorvello run [--reason text] -- cmd   keep awake exactly as long as cmd runs\n"
    "  quorvello preset max_battery|balanced|full_speed\n"
    "  quorvello rule <app> leave|slow|pause  what an app does while the lid is closed\n"
    "  quorvello watch|unwatch <app>          keep awake while an app is busy\n"
    "  quorvello set <key> <value>            change any setting (quorvello settings lists them all, with what each does)\n"
    "  quorvello settings [--json]            every setting, its value, allowed values and what it does\n"
    "  quorvello power [--json]               whole-Mac watts and what to switch off to save more\n"
    "  quorvello power test [--detailed]      lid closed: measure what Quorvello saves on this Mac (~4 min; --detailed ~12 min)\n"
    "  quorvello connect [claude|codex|claude-app]   add Quorvello's MCP server to your agents\n"
    "  quorvello prompt                       the prompt that has your agent set Quorvello up with you\n"
    "  quorvello anyway off                   stop going below the battery limit (allowing it is done in Quorvello)\n"
    "  quorvello measure                      estimate what slowing apps saves, in ~7 s\n"
    "  quorvello doctor                       health check: watchdog, permission, what Quorvello has changed right now\n"
    "  quorvello rescue                       put back everything Quorvello changed, even if the app is stuck\n"
    "  quorvello energy                       apps using the most power right now\n"
    "  quorvello config                       settings (also editable at the printed path)\n"
    "  quorvello open                         drop the panel down from the menu bar\n"
    "  quorvello mcp                          run as an MCP server for Claude\n"
    "  quorvello event claude-code            used by Claude Code's hooks (reads the hook's JSON on stdin)\n"
    "\n"
    "Connect your agents: quorvello connect     Then paste: quorvello prompt";

} // namespace quorvello::CLI
