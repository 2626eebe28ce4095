#pragma once

#include "host/SystemPaths.h"

#include <string>
#include <vector>

// The command lines that the setup's rule, its root commands and the watchdog script share, as words: the
// program's path first, every path resolved for this machine.
namespace quorvello::Setup {

using Words = std::vector<std::string>;

// pmset with these arguments.
Words pmset(std::initializer_list<std::string> args);
// tmutil with its verb.
Words tmutil(std::string verb);
// "rm -f" of the file.
Words removal(const SystemPath& file);

// The rule file exists.
bool ruleExists();

// The line as a sudoers rule names it: the words joined by blanks.
std::string ruleLine(const Words& words);
// The line as /bin/sh reads it back into the same words.
std::string shellLine(const Words& words);

} // namespace quorvello::Setup
