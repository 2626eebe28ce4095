/*
 * Picks at most one notice by running through a fixed series of checks and returning at the first
 * that holds, so an earlier notice hides the later ones until its cause is gone. Nothing is kept
 * here between calls: the state is read from the services each time, and the dismissed summary is
 * remembered in a user default. The actions hold references to the services, and the setup's also
 * to the UI state, so both must outlive the notice.
 */
#include "menubar/NowNotices.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "platform/NetWatch.h"

#include <cmath>

namespace quorvello::NowNotices {

namespace {

constexpr double hotspotOfflineSeconds = 60;

// Turns sleep back on, whoever switched it off; a failure leaves it off and says what to run instead.
void turnSleepOn(AppServices& services)
{
    if (services.forceSleepOn())
        services.evaluate();
    else
        services.setWarning("Couldn't switch sleep back on. Run: sudo pmset -a disablesleep 0");
}

// The summary dismissed last: its closing time, 0 for none (a stored value that is no number counts as none).
double dismissedAt(const AppServices& services)
{
    const auto stored = services.userDefault(dismissedKey);
    return stored && stored->is_number() ? stored->get<double>() : 0;
}

// Gives the summary of the last lid-closed period unless its closing time is the dismissed one.
std::optional<Notice> receiptNotice(AppServices& services)
{
    const auto receipt = services.recentReceipt();
    if (!receipt)
        return std::nullopt;
    const double closedAt = unixSeconds(receipt->closedAt);
    // Closing times up to a second apart count as the same period: after a dismissal at 1000,
    // 1000.4 stays hidden and 1002 shows.
    if (!(std::abs(closedAt - dismissedAt(services)) > 1))
        return std::nullopt;
    std::vector<std::string> parts;
    if (receipt->agentName)
        parts.push_back(*receipt->agentName);
    parts.push_back(services.receiptLine(*receipt));
    // The closing time is captured by value, so the click dismisses the period this text tells of,
    // whichever receipt is the recent one by then.
    return Notice{"While the lid was shut: " + Text::joined(parts, " · "), "OK", false,
                  [&services, closedAt] { services.setUserDefault(dismissedKey, closedAt); }};
}

} // namespace

std::optional<Notice> top(AppServices& services, UIState& ui)
{
    if (!services.wakeReady())
        return Notice{"Needs your password once more to finish updating.", "Set Up", false,
                      [&services, &ui] { ui.whilePinned([&services] { services.runSetup(); }); }};
    if (services.sleepOffOutside())
        return Notice{"Sleep was switched off outside Quorvello, so this Mac won't sleep with the lid shut.", "Turn On",
                      false, [&services] { turnSleepOn(services); }};
    if (const auto names = services.unrestored(); !names.empty())
        return Notice{"Couldn't put back " + Text::joined(names, ", ") + " yet.", "Try Again", false, [&services] {
                          // Asked at the click, not when the notice is made, because the lid or
                          // the hold may have changed since. With the lid closed during a hold the
                          // apps are not restored.
                          if (!(services.lidClosed() && services.holding()))
                              services.restoreApps();
                      }};
    const std::string floor = Numbers::integer(services.config().batteryFloor);
    if (services.blockedByFloor())
        return Notice{"At your " + floor + "% battery limit, so it sleeps with the lid shut.", "Keep Going", false,
                      [&services] { services.overrideFloor(true); }};
    if (services.floorOverride())
        return Notice{"Going below " + floor + "% until you plug in.", "Undo", false, [&services] {
                          services.setFloorOverride(false);
                          services.evaluate();
                      }};
    // This is the one notice drawn as a warning, and its button clears the warning it shows.
    if (const auto warning = services.warning())
        return Notice{*warning, "OK", true, [&services] { services.setWarning(std::nullopt); }};
    // An outage of exactly 60 seconds is not enough. If one of the conditions fails, the summary
    // below gets its turn.
    if (const auto receipt = services.recentReceipt(); services.onHotspot() && !services.config().hotspotAutomatic
        && receipt && receipt->offlineSeconds > hotspotOfflineSeconds)
        return Notice{"Lost the internet with the lid shut: set Wi‑Fi › Ask to join hotspots to Automatic.", "Open",
                      false, [&services] {
                          services.openURL(std::string(NetWatch::wifiSettingsURL));
                          // Opening the settings also records hotspotAutomatic as true, and with
                          // that in the config the check above no longer matches.
                          Config settings = services.config();
                          settings.hotspotAutomatic = true;
                          services.apply(std::move(settings), true);
                      }};
    return receiptNotice(services);
}

} // namespace quorvello::NowNotices
