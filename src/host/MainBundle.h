#pragma once

#include "host/AppBundle.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvello {

// The application bundle that this process runs from.
class MainBundle {
public:
    // This app's bundle identifier, the same wherever a copy runs from (a build folder has no Info.plist).
    static constexpr std::string_view identifier = "com.zelmorand.Quorvello";

    virtual ~MainBundle() = default;

    // The path of the running executable; nothing when it cannot be told.
    virtual std::optional<std::string> executablePath() = 0;
    // The bundle's folder (bundleOf the executable); nothing when the executable is unknown.
    std::optional<std::string> bundlePath();
    // The identifier its Info.plist gives; nothing for an executable outside any bundle or a bundle that names none.
    std::optional<std::string> bundleIdentifier();
    // The version its Info.plist gives people ("CFBundleShortVersionString"); nothing outside a bundle or for a
    // bundle that names none.
    std::optional<std::string> shortVersion();

private:
    // What the Info.plist of the outermost bundle says; nothing for an executable outside any bundle.
    std::optional<AppBundle::Info> info();
};

// The outermost application bundle an executable lies in: its path cut at the first ".app/", followed by ".app"
// ("/Applications/Quorvello.app"), so helpers in nested bundles, frameworks and plug-ins belong to the outer app;
// nothing for an executable outside any bundle.
std::optional<std::string> outermostBundle(std::string_view executable);
// The outermost bundle of an executable; for an executable outside any bundle, the folder it is in.
std::string bundleOf(std::string_view executable);

} // namespace quorvello
