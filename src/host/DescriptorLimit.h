#pragma once

#include "core/UniqueFd.h"

#include <cstddef>

// How many descriptors this process may have open (RLIMIT_NOFILE). Desktops start programs with a soft limit far
// below the hard one (1,024 where the hard one is 500,000 or more), on behalf of old programs that cannot handle a
// descriptor numbered 1,024 or more; a program that can may raise its own. Anyone allowed to may lower it at any time
// (prlimit), and a descriptor numbered at or above the new limit stays open: only a new one must be numbered below it.
namespace quorvello::DescriptorLimit {

// The most the soft limit is raised to: room for the kept files of 16,000 processes, and small enough for the programs
// this one starts, which inherit the limit, to run as they would (some close every descriptor up to it).
inline constexpr std::size_t raisedTo = 65'536;
// What stays for the process's own work at any limit (its replies, saves, the bus, the programs it starts): the
// descriptors numbered below this, and a quarter of the limit where that is more.
inline constexpr std::size_t reserve = 128;

// Raises the soft limit towards the hard one, to `raisedTo` at most; never lowers it. Gives the soft limit now, 0 when
// it cannot be read.
std::size_t raise();
// The soft limit, 0 when it cannot be read.
std::size_t soft();
// What the soft limit now leaves beside the reserve for descriptors kept only to save work; 0 when it cannot be read.
std::size_t spare();
// A descriptor kept only to save work, moved to the lowest free number above the reserve, so that however far the
// limit is lowered later the numbers below stay free for the process's own work; nothing (it is closed) where no number
// between the reserve and the limit is free.
UniqueFd aboveReserve(UniqueFd fd);

} // namespace quorvello::DescriptorLimit
