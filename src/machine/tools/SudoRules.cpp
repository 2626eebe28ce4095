/*
 * Turns the text of a sudoers rule file into grants and tells from them which commands a user may
 * run as root on a host, and whether a password is needed. parse() comes first: it joins continued
 * lines, cuts them at unescaped separators and copies the commands of an alias into each grant
 * that uses it, so the grants need no alias table afterwards. Its result is either all grants in
 * file order or the first syntax error. check() and listing() read the grants without changing
 * them and share applies(), so both filter by the same rule.
 */
#include "machine/tools/SudoRules.h"

#include <algorithm>
#include <map>
#include <utility>

namespace quorvello::SudoRules {

namespace {

struct Line {
    // The first physical line of a joined one, counted from 1; parse() reports it in a
    // SyntaxError.
    int number;
    std::string text;
};

// The result is a view into the caller's text, which has to outlive it.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Logical lines: a backslash at the end of a line joins the next one to it.
std::vector<Line> logicalLines(std::string_view text)
{
    std::vector<Line> lines;
    int number = 0;
    bool continued = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view physical = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!continued)
            lines.push_back({number, ""});
        continued = !physical.empty() && physical.back() == '\\';
        if (continued)
            physical.remove_suffix(1);
        lines.back().text += physical;
    }
    return lines;
}

// Splits at `separator` where it is not escaped by a backslash; escapes are kept.
std::vector<std::string> splitUnescaped(std::string_view text, char separator)
{
    // Starting with one part means the result is never empty: an empty text gives one empty part,
    // `a,,b` gives three.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The pair is copied whole, so an escaped separator does not split and later splits still
        // see its backslash; words() finally drops it. A backslash at the very end has no partner
        // and counts as an ordinary character.
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// Words separated by unescaped blanks, with their escapes removed.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> result;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            // Without this test a run of several blanks would add empty words.
            if (inWord)
                result.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\' && i + 1 < text.size())
            word += text[++i];
        else
            word += c;
    }
    if (inWord)
        result.push_back(word);
    return result;
}

bool isAliasName(std::string_view name)
{
    return !name.empty() && name[0] >= 'A' && name[0] <= 'Z'
        && std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool hasUnescaped(std::string_view text, char c)
{
    return splitUnescaped(text, c).size() > 1;
}

using Aliases = std::map<std::string, std::vector<Command>, std::less<>>;

// A list of commands, aliases expanded; nothing on a syntax error.
std::optional<std::vector<Command>> commandList(std::string_view text, const Aliases& aliases)
{
    std::vector<Command> commands;
    for (const std::string& item : splitUnescaped(text, ',')) {
        const std::string_view entry = trimmed(item);
        // ALL also has the form of an alias name, so it is handled before the alias lookup.
        if (entry == "ALL") {
            commands.push_back({"ALL", std::nullopt});
            continue;
        }
        if (isAliasName(entry)) {
            // An alias has to be defined above its use. Its commands are copied, so defining the
            // name again later changes nothing already expanded.
            auto alias = aliases.find(entry);
            if (alias == aliases.end())
                return std::nullopt;
            commands.insert(commands.end(), alias->second.begin(), alias->second.end());
            continue;
        }
        // Tested before words() removes the escapes, after which `\:` and `:` would look alike.
        if (hasUnescaped(entry, ':') || hasUnescaped(entry, '='))
            return std::nullopt;
        auto parts = words(entry);
        // An empty item, as in `/bin/a,,/bin/b`, has no words and fails here, as do relative paths
        // and items starting with `!`.
        if (parts.empty() || parts[0].empty() || parts[0][0] != '/')
            return std::nullopt;
        Command command{parts[0], std::nullopt};
        // Empty arguments and no arguments value differ: `/bin/a ""` allows only a call without
        // arguments, `/bin/a` any call.
        if (parts.size() == 2 && parts[1] == "\"\"") {
            command.args = "";
        } else if (parts.size() > 1) {
            std::string args;
            // Joined with single blanks, the same form that matches() builds from the command to
            // be run.
            for (std::size_t i = 1; i < parts.size(); ++i)
                args += (i > 1 ? " " : "") + parts[i];
            command.args = args;
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

std::vector<std::string> nameList(std::string_view text)
{
    std::vector<std::string> names;
    for (const auto& name : splitUnescaped(text, ','))
        names.emplace_back(trimmed(name));
    return names;
}

std::optional<Grant> userSpecification(std::string_view text, const Aliases& aliases)
{
    const auto parts = splitUnescaped(text, '=');
    if (parts.size() < 2)
        return std::nullopt;
    // Blanks after the commas of a list belong to the list.
    std::string left = parts[0];
    // words() must find exactly two words on this side, so `root, admin ALL` first becomes
    // `root,admin ALL`. Searching again after each removal also clears several blanks after one
    // comma.
    for (std::size_t at; (at = left.find(", ")) != std::string::npos;)
        left.erase(at + 1, 1);
    const auto who = words(left);
    if (who.size() != 2)
        return std::nullopt;
    Grant grant;
    grant.users = nameList(who[0]);
    grant.hosts = nameList(who[1]);

    // Only the first unescaped `=` separates the two sides. The later ones are put back so that
    // commandList() sees them and refuses the line.
    std::string right;
    for (std::size_t i = 1; i < parts.size(); ++i)
        right += (i > 1 ? "=" : "") + parts[i];
    // `rest` is a view into `right`, which must stay unchanged until commandList() has made its
    // copies.
    std::string_view rest = trimmed(right);
    if (rest.starts_with('(')) {
        const auto close = rest.find(')');
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view runAs = rest.substr(1, close - 1);
        // Names after a colon are dropped; without a colon, find() gives npos and substr() takes
        // the whole text.
        grant.runAs = nameList(runAs.substr(0, runAs.find(':')));
        rest = trimmed(rest.substr(close + 1));
    }
    // Repeats until a pass strips nothing, so tags may come in any order, and of NOPASSWD and
    // PASSWD the last one counts. The other tags are accepted without effect. Tags are read only
    // ahead of the first command: further on, their colon makes commandList() fail.
    for (bool tagged = true; tagged;) {
        tagged = false;
        for (std::string_view tag : {"NOPASSWD:", "PASSWD:", "SETENV:", "NOSETENV:", "EXEC:", "NOEXEC:"}) {
            if (rest.starts_with(tag)) {
                if (tag == "NOPASSWD:" || tag == "PASSWD:")
                    grant.noPassword = tag == "NOPASSWD:";
                rest = trimmed(rest.substr(tag.size()));
                tagged = true;
            }
        }
    }
    auto commands = commandList(rest, aliases);
    if (!commands || commands->empty())
        return std::nullopt;
    grant.commands = std::move(*commands);
    return grant;
}

bool listed(const std::vector<std::string>& names, std::string_view name)
{
    return std::any_of(names.begin(), names.end(), [name](const std::string& n) { return n == "ALL" || n == name; });
}

bool applies(const Grant& grant, std::string_view user, std::string_view host)
{
    // Verdicts are about running as root, so a grant with a run-as list counts only if that names
    // root or ALL.
    const bool asRoot = grant.runAs.empty() || listed(grant.runAs, "root");
    return listed(grant.users, user) && listed(grant.hosts, host) && asRoot;
}

bool matches(const Command& rule, const std::vector<std::string>& command)
{
    if (rule.path == "ALL")
        return true;
    if (command.empty() || rule.path != command[0])
        return false;
    // A rule without arguments has to be settled before `*rule.args` is read below.
    if (!rule.args)
        return true;
    std::string args;
    for (std::size_t i = 1; i < command.size(); ++i)
        args += (i > 1 ? " " : "") + command[i];
    return args == *rule.args;
}

std::string text(const Command& command)
{
    // Writes empty arguments as `""` again, so that a listing tells them from a rule that allows
    // any.
    if (!command.args)
        return command.path;
    return command.path + " " + (command.args->empty() ? "\"\"" : *command.args);
}

} // namespace

std::variant<std::vector<Grant>, SyntaxError> parse(std::string_view source)
{
    std::vector<Grant> grants;
    Aliases aliases;
    for (const Line& line : logicalLines(source)) {
        const std::string_view content = trimmed(line.text);
        if (content.empty() || content.starts_with("Defaults"))
            continue;
        if (content.starts_with('#')) {
            // Tested before the line is skipped as a comment, because an include starts with `#`
            // too.
            if (content.starts_with("#include"))
                return SyntaxError{line.number};
            continue;
        }
        if (content.starts_with("Cmnd_Alias ")) {
            const std::string_view definition = trimmed(content.substr(11));
            const auto equals = definition.find('=');
            const std::string_view name = trimmed(definition.substr(0, equals));
            // Has to come before `equals + 1` is used: npos + 1 wraps to 0, and the whole
            // definition would be read as the list.
            if (equals == std::string_view::npos || !isAliasName(name))
                return SyntaxError{line.number};
            auto commands = commandList(definition.substr(equals + 1), aliases);
            if (!commands)
                return SyntaxError{line.number};
            aliases[std::string(name)] = std::move(*commands);
            continue;
        }
        auto grant = userSpecification(content, aliases);
        if (!grant)
            return SyntaxError{line.number};
        grants.push_back(std::move(*grant));
    }
    return grants;
}

Verdict check(const std::vector<Grant>& grants, std::string_view user, std::string_view host,
              const std::vector<std::string>& command)
{
    // There is no early exit, because a later match replaces an earlier one. With `NOPASSWD:
    // /bin/a` followed by `PASSWD: ALL`, running /bin/a ends as passwordRequired.
    Verdict verdict = Verdict::notAllowed;
    for (const Grant& grant : grants) {
        if (!applies(grant, user, host))
            continue;
        for (const Command& rule : grant.commands)
            if (matches(rule, command))
                verdict = grant.noPassword ? Verdict::allowed : Verdict::passwordRequired;
    }
    return verdict;
}

std::vector<std::string> listing(const std::vector<Grant>& grants, std::string_view user, std::string_view host)
{
    std::vector<std::string> lines;
    for (const Grant& grant : grants) {
        if (!applies(grant, user, host))
            continue;
        // The prefix can be fixed, since applies() lets through only grants that cover root.
        std::string line = std::string("(root) ") + (grant.noPassword ? "NOPASSWD: " : "");
        for (std::size_t i = 0; i < grant.commands.size(); ++i)
            line += (i > 0 ? ", " : "") + text(grant.commands[i]);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace quorvello::SudoRules
