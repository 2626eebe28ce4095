/*
 * Builds application bundles on disk: a Python script writes the property list, and an executable
 * is copied in under a chosen name.
 */
#include "support/Bundles.h"

#include "support/RunProgram.h"

#include <stdexcept>

namespace quorvello::testing {

void makeBundle(const std::filesystem::path& bundle, const Json& info, PlistFormat format)
{
    std::filesystem::create_directories(bundle / "Contents");
    // With -c, sys.argv[0] is "-c" itself, so the path is argument 1, the JSON 2 and the format 3;
    // none of them is pasted into the script's text.
    const auto result = runProgram({"/usr/bin/python3", "-c",
                                    "import json, plistlib, sys\n"
                                    "fmt = plistlib.FMT_BINARY if sys.argv[3] == 'binary' else plistlib.FMT_XML\n"
                                    "plistlib.dump(json.loads(sys.argv[2]), open(sys.argv[1], 'wb'), fmt=fmt)",
                                    (bundle / "Contents" / "Info.plist").string(), info.dump(),
                                    format == PlistFormat::binary ? "binary" : "xml"});
    if (result.status != 0)
        throw std::runtime_error("plistlib failed: " + result.err);
}

std::filesystem::path copyExecutable(const std::filesystem::path& bundle, const std::filesystem::path& executable,
                                     const std::string& name)
{
    const auto copy = bundle / "Contents" / "MacOS" / name;
    std::filesystem::create_directories(copy.parent_path());
    // Throws when the name is already taken in the bundle; the permissions are copied too, so the
    // copy stays executable.
    std::filesystem::copy_file(executable, copy);
    return copy;
}

} // namespace quorvello::testing
