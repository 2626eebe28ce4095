#pragma once

#include "core/Json.h"

#include <filesystem>
#include <string>

namespace quorvello::testing {

enum class PlistFormat { xml, binary };

// Makes an application bundle folder (".../Name.app") whose Contents/Info.plist Python's plistlib writes from
// `info`, a JSON object, in the format given.
void makeBundle(const std::filesystem::path& bundle, const Json& info, PlistFormat format);
// Copies an executable into the bundle as Contents/MacOS/<name> and gives the copy's path.
std::filesystem::path copyExecutable(const std::filesystem::path& bundle, const std::filesystem::path& executable,
                                     const std::string& name);

} // namespace quorvello::testing
