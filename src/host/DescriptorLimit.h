#pragma once

#include <cstddef>

// How many descriptors this process may have open (RLIMIT_NOFILE). Desktops start programs with a soft limit far
// below the hard one (1,024 where the hard one is 500,000 or more), on behalf of old programs that cannot handle a
// descriptor numbered 1,024 or more; a program that can may raise its own.
namespace quorvello::DescriptorLimit {

// The most the soft limit is raised to: room for the kept files of 16,000 processes, and small enough for the programs
// this one starts, which inherit the limit, to run as they would (some close every descriptor up to it).
inline constexpr std::size_t raisedTo = 65'536;

// Raises the soft limit towards the hard one, to `raisedTo` at most; never lowers it. Gives the soft limit now, 0 when
// it cannot be read.
std::size_t raise();
// The soft limit, 0 when it cannot be read.
std::size_t soft();

} // namespace quorvello::DescriptorLimit
