#pragma once

#include "core/Json.h"
#include "core/Loop.h"
#include "host/Registration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// The system's Shortcuts: the actions an app offers to shortcuts and the voice assistant, and the app shortcuts
// that run them with a fixed phrase. The system keeps an app's actions listed once it has registered them, also
// while the app does not run, and hands each run of one to the app that serves them.
class Shortcuts {
public:
    // Stands in a phrase for the app's name, which the system fills in.
    static constexpr std::string_view applicationName = "${applicationName}";

    // A whole-number parameter that a shortcut sets with a stepper.
    struct Parameter {
        std::string name;
        std::string title;
        std::int64_t defaultValue = 0;
        std::int64_t minimum = 0;
        std::int64_t maximum = 0;
        bool operator==(const Parameter&) const = default;
    };
    struct Action {
        // The action's type, which a run names.
        std::string type;
        std::string title;
        std::optional<Parameter> parameter;
        // How a shortcut shows the action, the parameter's value written "${<its name>}".
        std::optional<std::string> summary;
        bool operator==(const Action&) const = default;
    };
    // An action run with its default parameter by a phrase.
    struct AppShortcut {
        std::string action;
        // Holds `applicationName`.
        std::string phrase;
        std::string shortTitle;
        std::string systemImageName;
        bool operator==(const AppShortcut&) const = default;
    };
    struct Catalog {
        std::vector<Action> actions;
        std::vector<AppShortcut> appShortcuts;
        bool operator==(const Catalog&) const = default;
    };
    // One run of an action: its type and its parameters by name.
    struct Run {
        std::string action;
        Json parameters = Json::object();
    };
    // What the action answers: the dialog shown or spoken, and a value for the shortcut's later steps.
    struct Answer {
        std::string dialog;
        std::optional<std::string> value;
        bool operator==(const Answer&) const = default;
    };
    // Performs a run on the loop's thread; nothing for an action the app does not have.
    using Perform = std::function<std::optional<Answer>(const Run&)>;

    virtual ~Shortcuts() = default;

    // Lists this app's actions with the system, in place of what it listed before; false when they could not be.
    virtual bool registerActions(const Catalog& catalog) = 0;
    // Hands the runs of this app's actions to `perform`, one at a time on the loop's thread, for as long as the
    // registration lives; nothing when the system cannot hand them over.
    [[nodiscard]] virtual std::unique_ptr<Registration> serve(Loop& loop, Perform perform) = 0;
};

// The Shortcuts of a role that has no actions (the command-line roles): nothing is listed, no run is handed over.
class NoShortcuts final : public Shortcuts {
public:
    bool registerActions(const Catalog&) override { return false; }
    std::unique_ptr<Registration> serve(Loop&, Perform) override { return nullptr; }
};

} // namespace quorvello
