/*
 * Chooses the part a starting copy plays. gather() collects facts from the host, the file system
 * and the environment, triesLock() tells from them whether to try for the lock, and decide() turns
 * them and the lock's result into an outcome. decide() asks triesLock() again, so both need the
 * same facts.
 */
#include "app/LaunchDecision.h"

#include "host/Host.h"
#include "host/SystemPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quorvello::Launch {

namespace {

bool isPreview(const Facts& facts)
{
    return facts.previews == "1" || facts.insertedLibraries.value_or("").find("__preview") != std::string::npos;
}

bool defersToInstalledCopy(const Facts& facts)
{
    return facts.installedCopyExists && facts.forceActive != "1";
}

// The peers that count: for a copy in the applications folder only other copies there.
std::vector<Peer> countedPeers(const Facts& facts)
{
    if (!inApplications(facts))
        return facts.peers;
    std::vector<Peer> peers;
    for (const Peer& peer : facts.peers)
        if (peer.bundleExists && peer.bundlePath.starts_with(facts.applications + "/"))
            peers.push_back(peer);
    return peers;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

bool inApplications(const Facts& facts)
{
    // The slash keeps out siblings: with "/Applications" as the folder, "/Applications2/X.app"
    // doesn't match.
    return facts.bundlePath.starts_with(facts.applications + "/");
}

bool triesLock(const Facts& facts)
{
    // Outside the applications folder, an existing installed copy rules the try out unless
    // forceActive is "1"; a preview never tries there.
    return inApplications(facts) || !(isPreview(facts) || defersToInstalledCopy(facts));
}

Outcome decide(const Facts& facts, bool lockHeld)
{
    const bool tried = triesLock(facts);
    const auto peers = countedPeers(facts);
    // Holding the lock isn't enough: one counted peer rules out the active part.
    if (peers.empty() && tried && lockHeld)
        return Outcome::active;
    if (!inApplications(facts) && isPreview(facts))
        return Outcome::passive;
    // Here the applications folder is a prefix without the slash that the peer filter asks for.
    if (!peers.empty() && peers.front().bundleExists && peers.front().bundlePath.starts_with(facts.applications)
        && facts.argumentCount <= 1)
        return Outcome::handOver;
    // Reached with a peer too when there are further arguments: at argumentCount 2 an installed
    // copy waits instead of handing over.
    return inApplications(facts) ? Outcome::waitForLock : Outcome::passive;
}

Facts gather(std::string_view bundleId, std::size_t argumentCount)
{
    Facts facts;
    facts.bundlePath = Host::current().mainBundle->bundlePath().value_or("");
    facts.applications = SystemPaths::applications.resolved();
    const pid_t self = ::getpid();
    for (const RunningApps::App& app : Host::current().runningApps->withBundleId(bundleId)) {
        // Its own entry would otherwise count as a peer.
        if (app.pid == self)
            continue;
        const std::string bundlePath = app.bundlePath.value_or("");
        std::error_code error;
        // With the error code given, a failed check reads as false instead of throwing.
        facts.peers.push_back({bundlePath, !bundlePath.empty() && std::filesystem::exists(bundlePath, error)});
    }
    facts.previews = environment("XCODE_RUNNING_FOR_PREVIEWS");
    facts.insertedLibraries = environment("DYLD_INSERT_LIBRARIES");
    facts.forceActive = environment("QUORVELLO_ACTIVE");
    std::error_code error;
    facts.installedCopyExists = std::filesystem::exists(SystemPaths::appBundle.resolved(), error);
    facts.argumentCount = argumentCount;
    return facts;
}

} // namespace quorvello::Launch
