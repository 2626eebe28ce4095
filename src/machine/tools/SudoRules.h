#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The part of the sudoers language that the stand-in sudo enforces: comment lines, Defaults lines (ignored),
// `Cmnd_Alias NAME = command, command, ...` and user specifications
// `user[, user] host[, host]=[(runas)] [NOPASSWD:|PASSWD:] item[, item]`, where an item is an alias, ALL or a
// command line; lines may be continued with a backslash. A command given without arguments allows any arguments,
// one given with "" allows none, and otherwise the arguments must match exactly (blanks between them count as
// one). Anything else is a syntax error, which makes sudo refuse everything, as the real one does.
namespace quorvello::SudoRules {

struct Command {
    // "ALL", or an absolute path.
    std::string path;
    // Nothing: any arguments.
    std::optional<std::string> args;
};

struct Grant {
    std::vector<std::string> users;
    std::vector<std::string> hosts;
    // Run-as users; empty means root only.
    std::vector<std::string> runAs;
    bool noPassword = false;
    std::vector<Command> commands;
};

struct SyntaxError {
    int line;
};

// The grants of one rule file, with aliases expanded.
std::variant<std::vector<Grant>, SyntaxError> parse(std::string_view text);

enum class Verdict { allowed, passwordRequired, notAllowed };

// What the rules say about `user` on `host` running `command` (path first) as root: the last matching grant
// decides, as in sudo.
Verdict check(const std::vector<Grant>& grants, std::string_view user, std::string_view host,
              const std::vector<std::string>& command);
// The commands `user` may run as root on `host`, as sudo -l lists them ("NOPASSWD: " before those that need no
// password).
std::vector<std::string> listing(const std::vector<Grant>& grants, std::string_view user, std::string_view host);

} // namespace quorvello::SudoRules
