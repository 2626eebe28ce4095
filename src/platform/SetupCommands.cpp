/*
 * Builds the setup's commands as word lists with resolved system paths, and joins them into text
 * either plainly or with each word passed through Text::shellWord.
 */
#include "platform/SetupCommands.h"

#include "core/Text.h"

#include <filesystem>

namespace quorvello::Setup {

Words pmset(std::initializer_list<std::string> args)
{
    Words words{SystemPaths::pmset.resolved()};
    words.insert(words.end(), args);
    return words;
}

Words tmutil(std::string verb)
{
    return {SystemPaths::tmutil.resolved(), std::move(verb)};
}

Words removal(const SystemPath& file)
{
    return {SystemPaths::rm.resolved(), "-f", file.resolved()};
}

bool ruleExists()
{
    // With an error code given, a failed lookup counts as no rule instead of throwing.
    std::error_code error;
    return std::filesystem::exists(SystemPaths::sudoersRule.resolved(), error);
}

std::string ruleLine(const Words& words)
{
    // Nothing is quoted here, so a word holding a space would read as two.
    return Text::joined(words, " ");
}

std::string shellLine(const Words& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + Text::shellWord(word);
    return line;
}

} // namespace quorvello::Setup
