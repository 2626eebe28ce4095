#pragma once

// What the desktop says of the look it prefers, through the desktop portal's settings on the session bus (the
// "color-scheme" of "org.freedesktop.appearance"), which toolkits and programs of every desktop read alike.
namespace quorvello::DesktopColourScheme {

enum class Scheme { unstated, dark, light };

// The preference now: unstated when the desktop states none, runs no portal, or its portal does not answer within
// three seconds.
Scheme preferred();

} // namespace quorvello::DesktopColourScheme
