// The commands that read and change the settings. Every change goes the one way settings change: a copy of the
// engine's settings, changed and applied with saving.
#include "commands/CommandCenter.h"

#include "commands/SettingsSchema.h"
#include "core/Text.h"
#include "engine/Engine.h"

#include <algorithm>
#include <vector>

namespace quorvello {

namespace {

constexpr double largestIdleWatts = 1'000'000;

std::string allKeys()
{
    std::vector<std::string> keys;
    for (const SettingSpec& row : SettingsSchema::all())
        keys.push_back(row.key);
    return Text::joined(keys, ", ");
}

} // namespace

void CommandCenter::preset(Call& call)
{
    const auto preset = parsePreset(call.args.str("preset").value_or(""));
    if (!preset) {
        fail(call, "preset must be max_battery, balanced or full_speed");
        return;
    }
    Config next = engine_->config.get();
    next.preset = *preset;
    engine_->apply(std::move(next), true);
    ok(call);
}

// Adds a command-line agent known by its executable name, replacing one of the same name, or removes it.
void CommandCenter::agent(Call& call)
{
    const auto name = call.args.str("name");
    const auto executable = call.args.str("executable");
    if (!name || !executable) {
        fail(call, "needs name and executable");
        return;
    }
    Config next = engine_->config.get();
    std::erase_if(next.customAgents, [&](const CustomAgent& each) { return each.name == *name; });
    if (call.args.boolean("remove") != true)
        next.customAgents.push_back({*name, {*executable}, call.args.num("idle_watts", largestIdleWatts)});
    engine_->apply(std::move(next), true);
    ok(call);
}

// The settings row applies the value to a copy; the copy is applied even when the row refused the value (the row
// then left it as it was), and the reply shows the value in force.
void CommandCenter::set(Call& call)
{
    const auto key = call.args.str("key");
    if (!key) {
        fail(call, "needs key");
        return;
    }
    const SettingSpec* row = SettingsSchema::spec(*key);
    if (!row) {
        fail(call, "unknown setting " + *key + ". Keys: " + allKeys() + " (quorvello settings explains each)");
        return;
    }
    const Json* value = call.args.value("value");
    if (!value) {
        fail(call, row->key + " needs a value");
        return;
    }
    Config next = engine_->config.get();
    const auto problem = row->set(next, *value);
    engine_->apply(std::move(next), true);
    if (problem) {
        fail(call, row->key + " needs " + *problem);
        return;
    }
    ok(call, {{"key", row->key}, {"value", row->get(engine_->config.get())}});
}

void CommandCenter::schema(Call& call)
{
    Json described = SettingsSchema::describe(engine_->config.get());
    described["ok"] = true;
    call.reply(withSaveWarning(std::move(described)));
}

// The settings in force as config.json holds them; they equal the file except after a failed save.
void CommandCenter::config(Call& call)
{
    const auto text = engine_->config->encoded();
    auto stored = text ? JsonText::parse(*text) : std::nullopt;
    if (!stored || !stored->is_object())
        stored = Json::object();
    ok(call, {{"path", Config::file().string()}, {"config", std::move(*stored)}});
}

} // namespace quorvello
