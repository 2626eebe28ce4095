#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A TOML text as the line editors of other tools' files read it: a list of statements, each a table header or a key
// line with the lines its value runs over. It reads only enough of strings, comments, multi-line strings and
// multi-line arrays to step over them; what it reads wrongly the editors' parse-back check (TomlCheck) catches.
//
// Characters are user-perceived characters (a quote carrying a combining mark is no quote); blanks are blanks,
// tabs and Unicode's spaces. A key is the text before the first equals sign outside quotes, trimmed, with one pair
// of enclosing quotes removed; a dotted key is one key with dots in it.
namespace quorvello::TomlStatements {

struct Statement {
    enum class Kind { table, arrayOfTables, key };
    Kind kind;
    // The index of its first line and one past its last: a multi-line string or array takes the lines up to the
    // one that closes it (to the end of the text when none does).
    std::size_t first;
    std::size_t end;
    // A key line's key; empty for a header.
    std::string key;
};

// The statements in the order of the lines. Blank lines, comment lines and lines that are neither a header nor a
// key line belong to none.
std::vector<Statement> of(std::span<const std::string_view> lines);

// The line without its strings and its comment: what lies outside quotes before a "#".
std::string stripStrings(std::string_view line);

} // namespace quorvello::TomlStatements
