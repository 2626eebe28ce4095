#pragma once

#include "core/Clock.h"

#include <optional>
#include <string>

// The folders in which agents write their transcripts while they work, read and never written.
namespace quorvello::Transcripts {

// Examined entries per transcript folder per look, and levels below it.
inline constexpr int budget = 20000;
inline constexpr int depth = 5;

// The newest modification time of the entries of `folder` and, while `depth` is 2 or more, of the folders among
// them, walked with `depth` one less: at depth 5, entries down to five levels below the folder, those of the fifth
// level dated but not opened. Names beginning with "." are passed over without cost. Every other entry takes one
// from `budget`, which all levels share; once it is spent the folder being read stops, and every folder above it
// at its next entry. An entry is dated by its own attributes: a symbolic link is neither followed nor opened.
// Nothing when the folder cannot be listed or nothing in it could be dated.
std::optional<Time> newest(const std::string& folder, int depth, int& budget);

} // namespace quorvello::Transcripts
