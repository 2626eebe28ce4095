/*
 * Adds, finds and removes the server's table in Codex's TOML config by working on whole lines, so
 * comments and layout elsewhere stay as they are. TomlStatements sorts the lines into headers and
 * keys, and codexUpdated and codexWithout build new text from the line ranges this gives, without
 * touching the file. connectCodex and disconnectCodex read the file, build the new text and have
 * TomlCheck compare old and new as parsed documents before they write. A line edit that would
 * alter other settings therefore ends in no write. An entry written by hand is looked for first,
 * and connecting then changes nothing.
 */
#include "agents/AIConnect.h"

#include "agents/AIConnectFiles.h"
#include "agents/CodexConfig.h"
#include "agents/ForeignFile.h"
#include "agents/TomlCheck.h"
#include "agents/TomlStatements.h"
#include "core/Files.h"
#include "core/Text.h"
#include "platform/Setup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <system_error>

namespace quorvello::AIConnect {

namespace {

using Statement = TomlStatements::Statement;

constexpr std::string_view table = "mcp_servers.quorvello";
constexpr std::string_view header = "[mcp_servers.quorvello]";

// Codex's config, always in the home folder: CODEX_HOME plays no part in where the server is registered.
std::filesystem::path codexFile()
{
    return Files::home() / ".codex" / "config.toml";
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    return text.empty() ? std::vector<std::string_view>() : Text::lines(text);
}

// Drops these characters wherever they stand, so different spellings compare equal: mcp_servers .
// "quorvello" becomes mcp_servers.quorvello.
std::string withoutBlanksAndQuotes(std::string_view text)
{
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return c != ' ' && c != '\t' && c != '"' && c != '\''; });
    return kept;
}

// The name of the table a header line opens: what stands between its brackets, without blanks and quotes.
std::string tableName(std::string_view line)
{
    // Starting at the first "[" and skipping further ones handles both kinds of header: in
    // "[[a.b]]" open is 2 and close is 5, which gives "a.b". A comment after the bracket plays no
    // part.
    const auto open = line.find_first_not_of('[', line.find('['));
    const auto close = line.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    return withoutBlanksAndQuotes(line.substr(open, close - open));
}

bool isHeader(const Statement& statement)
{
    return statement.kind != Statement::Kind::key;
}

// Where the table that the header at `index` among the statements opens ends: at the next header, or the end.
std::size_t tableEnd(const std::vector<Statement>& statements, std::size_t index, std::size_t lineCount)
{
    const auto after = statements.begin() + static_cast<std::ptrdiff_t>(index) + 1;
    const auto next = std::find_if(after, statements.end(), isHeader);
    return next == statements.end() ? lineCount : next->first;
}

std::optional<LineRange> rangeIn(const std::vector<Statement>& statements, std::span<const std::string_view> lines)
{
    // Only a plain table matches; an array of tables with the same name is passed over.
    for (std::size_t i = 0; i < statements.size(); ++i)
        if (statements[i].kind == Statement::Kind::table && tableName(lines[statements[i].first]) == table)
            return LineRange{statements[i].first, tableEnd(statements, i, lines.size())};
    return std::nullopt;
}

bool isBelow(std::string_view name, std::string_view parent)
{
    // The dot keeps longer names apart: "mcp_servers.quorvello.env" is below
    // "mcp_servers.quorvello", but "mcp_servers.quorvello2" is not. The size is compared first so
    // that the index stays within the name.
    return name.size() > parent.size() && name.starts_with(parent) && name[parent.size()] == '.';
}

std::string commandLine(const std::string& command)
{
    return "command = " + tomlQuoted(command);
}

std::string argsLine(const std::vector<std::string>& args)
{
    std::vector<std::string> quoted;
    std::transform(args.begin(), args.end(), std::back_inserter(quoted), tomlQuoted);
    return "args = [" + Text::joined(quoted, ", ") + "]";
}

// The table `key` of the document, made when missing; nothing when the key holds something else.
toml::table* tableIn(toml::table& parent, std::string_view key)
{
    if (!parent.contains(key))
        parent.insert(key, toml::table{});
    return parent.get_as<toml::table>(key);
}

// Why the updated text may not replace the file's text; nothing when it is TOML holding what the file held with the
// entry's command and args set.
std::optional<std::string> updateRefusal(std::string_view text, std::string_view updated, const ServerCommand& server)
{
    // The old text is checked before the new one, so that a file that was already broken is not
    // blamed on the entry.
    if (const auto problem = TomlCheck::problem(text))
        return "it isn't valid TOML (" + *problem + "), so I left it alone.";
    if (const auto problem = TomlCheck::problem(updated))
        return "adding Quorvello's entry would make it invalid TOML (" + *problem + "), so I left it alone.";
    // The callback makes on the parsed document the change that codexUpdated made on the lines. It
    // gives false when there is no place for the entry, as when "mcp_servers" holds a number.
    const bool kept = TomlCheck::keeps(text, updated, [&](toml::table& document) {
        toml::table* servers = tableIn(document, "mcp_servers");
        toml::table* entry = servers ? tableIn(*servers, "quorvello") : nullptr;
        if (!entry)
            return false;
        toml::array args;
        for (const auto& arg : server.args)
            args.push_back(arg);
        // Only these two keys are set; others in the entry, such as "env", stay, just as
        // codexUpdated keeps their lines.
        entry->insert_or_assign("command", server.command);
        entry->insert_or_assign("args", std::move(args));
        return true;
    });
    if (!kept)
        return "adding Quorvello's entry would change other settings, so I left it alone.";
    return std::nullopt;
}

// Whether the text without the program's table holds what the text held but for the entry (and the "mcp_servers"
// table, when only the entry made it).
bool removalKeeps(std::string_view text, std::string_view removed)
{
    // A "[mcp_servers]" header of its own outlives the removal as an empty table, while one
    // implied only by "[mcp_servers.quorvello]" goes with it. What the new text holds decides
    // which of the two to expect.
    const auto after = TomlCheck::parse(removed);
    const bool serversLeft = after && after->contains("mcp_servers");
    return TomlCheck::keeps(text, removed, [&](toml::table& document) {
        toml::table* servers = document.get_as<toml::table>("mcp_servers");
        if (!servers)
            return false;
        servers->erase("quorvello");
        if (servers->empty() && !serversLeft)
            document.erase("mcp_servers");
        return true;
    });
}

std::string writeFailure(const std::error_code& error)
{
    return "Couldn't write Codex's config: " + error.message();
}

} // namespace

std::string tomlQuoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\b': quoted += "\\b"; break;
        case '\t': quoted += "\\t"; break;
        case '\n': quoted += "\\n"; break;
        case '\f': quoted += "\\f"; break;
        case '\r': quoted += "\\r"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would be negative and pass
            // for control characters. As it is, UTF-8 bytes are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

std::optional<LineRange> codexQuorvelloRange(std::span<const std::string_view> lines)
{
    return rangeIn(TomlStatements::of(lines), lines);
}

bool codexInlineQuorvello(std::string_view text)
{
    const auto lines = linesOf(text);
    std::string current;   // the table the lines are in; empty at the top level
    for (const auto& statement : TomlStatements::of(lines)) {
        if (isHeader(statement)) {
            current = tableName(lines[statement.first]);
            continue;
        }
        const std::string key = withoutBlanksAndQuotes(statement.key);
        if (current.empty() && (key == table || isBelow(key, table)))
            return true;
        // Catches quorvello = { ... } under "[mcp_servers]". Keys in the program's own table do
        // not match, because the current name is then "mcp_servers.quorvello".
        if (current == "mcp_servers" && (key == "quorvello" || isBelow(key, "quorvello")))
            return true;
    }
    return false;
}

std::string codexUpdated(std::string_view text, const std::string& command, const std::vector<std::string>& args)
{
    const auto lines = linesOf(text);
    const auto statements = TomlStatements::of(lines);
    std::vector<std::string> updated;
    const auto range = rangeIn(statements, lines);
    if (!range) {
        updated.assign(lines.begin(), lines.end());
        // Text ending in a line feed splits into a last empty line, which is dropped here: "a =
        // 1\n" leaves just "a = 1".
        if (!updated.empty() && updated.back().empty())
            updated.pop_back();
        // A blank line is added only when the text does not already end in one, and a new file
        // starts with the header itself.
        if (!updated.empty() && !Text::trimmed(updated.back()).empty())
            updated.emplace_back();
        // The empty last element makes the joined text end in a line feed.
        updated.insert(updated.end(), {std::string(header), commandLine(command), argsLine(args), ""});
        return Text::joined(updated, "\n");
    }

    // The table's command and args values, each with the lines it runs over.
    std::vector<const Statement*> values;
    // The pointers are collected in the order of the statements, and the walk below relies on it,
    // as it only ever waits for the next value.
    for (const auto& statement : statements)
        if (statement.kind == Statement::Kind::key && statement.first > range->first && statement.first < range->end
            && (statement.key == "command" || statement.key == "args"))
            values.push_back(&statement);
    const auto has = [&](std::string_view key) {
        return std::any_of(values.begin(), values.end(), [&](const Statement* value) { return value->key == key; });
    };

    auto value = values.begin();
    for (std::size_t index = 0; index < lines.size();) {
        if (value != values.end() && (*value)->first == index) {
            updated.push_back((*value)->key == "command" ? commandLine(command) : argsLine(args));
            index = (*value++)->end;
            continue;
        }
        updated.emplace_back(lines[index]);
        // Missing lines go right below the header, where they are sure to be in this table and not
        // in one that follows.
        if (index == range->first) {
            if (!has("command"))
                updated.push_back(commandLine(command));
            if (!has("args"))
                updated.push_back(argsLine(args));
        }
        ++index;
    }
    return Text::joined(updated, "\n");
}

std::string codexWithout(std::string_view text)
{
    const auto lines = linesOf(text);
    const auto statements = TomlStatements::of(lines);
    const auto range = rangeIn(statements, lines);
    // Returning the same text lets disconnectCodex see by comparison that there is nothing to
    // write.
    if (!range)
        return std::string(text);
    std::vector<bool> removed(lines.size(), false);
    std::fill(removed.begin() + static_cast<std::ptrdiff_t>(range->first),
              removed.begin() + static_cast<std::ptrdiff_t>(range->end), true);
    // Sub-tables may stand anywhere in the file, also after other tables, so every header is
    // looked at. Lines are only marked here and copied later, which keeps the line numbers of the
    // statements valid.
    for (std::size_t i = 0; i < statements.size(); ++i)
        if (isHeader(statements[i]) && isBelow(tableName(lines[statements[i].first]), table))
            std::fill(removed.begin() + static_cast<std::ptrdiff_t>(statements[i].first),
                      removed.begin() + static_cast<std::ptrdiff_t>(tableEnd(statements, i, lines.size())), true);
    std::vector<std::string> kept;
    for (std::size_t index = 0; index < lines.size(); ++index)
        if (!removed[index])
            kept.emplace_back(lines[index]);
    return Text::joined(kept, "\n");
}

bool codexInstalled()
{
    // Only the folder is asked for, so Codex counts as installed before it has a config.toml.
    std::error_code error;
    return std::filesystem::exists(codexFile().parent_path(), error);
}

bool codexConnected()
{
    const auto text = AutoApprove::codexText(codexFile());
    // An entry written by hand counts as connected too, although connectCodex will not change it.
    return text && (codexQuorvelloRange(linesOf(*text)) || codexInlineQuorvello(*text));
}

std::string connectCodex(const ServerCommand& server)
{
    const auto file = codexFile();
    const auto text = AutoApprove::codexText(file);
    if (!text)
        return "Couldn't read ~/.codex/config.toml, so I left it alone.";
    // This must come before the update: codexUpdated looks only for the program's table, so it
    // would append a second definition of the same entry.
    if (codexInlineQuorvello(*text))
        return "Codex already has an quorvello entry written by hand; left it as it is.";
    const std::string updated = codexUpdated(*text, server.command, server.args);
    if (const auto refusal = updateRefusal(*text, updated, server))
        return "Couldn't write Codex's config: " + *refusal;
    try {
        // Empty text needs no backup; any other must be saved first, or nothing is written.
        if (!text->empty() && !ForeignFile::keepBackup(file, *text))
            return writeFailure(std::error_code(errno, std::generic_category()));
        AutoApprove::writeCodex(updated, *text, file);
    } catch (const SetupError& error) {
        return "Couldn't write Codex's config: " + std::string(error.what());
    } catch (const std::system_error& error) {
        return writeFailure(error.code());
    }
    return "Added to Codex (~/.codex/config.toml). New sessions can use Quorvello.";
}

void disconnectCodex()
{
    const auto file = codexFile();
    const auto text = AutoApprove::codexText(file);
    if (!text)
        return;
    const std::string removed = codexWithout(*text);
    // Nothing is written when there is no table to remove or when the removal would alter other
    // settings.
    if (removed == *text || !removalKeeps(*text, removed))
        return;
    ForeignFile::keepBackup(file, *text);
    // What this throws passes to disconnectAll, which ignores it and ends normally.
    AutoApprove::writeCodex(removed, *text, file);
}

} // namespace quorvello::AIConnect
