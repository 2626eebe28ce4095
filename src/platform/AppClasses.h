#pragma once

#include <set>
#include <string>
#include <string_view>

// The apps that the Max Battery preset treats apart, by bundle identifier: media and call apps are left running,
// and the services agents rely on (containers, local models, databases, browsers, Xcode, virtual machines) are
// slowed, never paused.
namespace quorvello::AppClasses {

// Music, video, podcast, call and voice-memo apps.
const std::set<std::string, std::less<>>& mediaAndCalls();
// Container, local-model, database, browser, Xcode and virtual-machine apps.
const std::set<std::string, std::less<>>& agentServices();
// Whether an app's display name names one of the agent services ("Docker", "OrbStack", "Ollama", "LM Studio",
// "Postgres", "Redis", "UTM", "Parallels"), letter case ignored as the user's locale maps it: for apps whose bundle
// identifier is not among them.
bool isAgentService(std::string_view name);

} // namespace quorvello::AppClasses
