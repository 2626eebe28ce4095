/*
 * Compiles a locale with localedef for a test and points LOCPATH at its folder.
 */
#include "support/Locales.h"

#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvello::testing {

CompiledLocale::CompiledLocale(const std::string& source)
    : dir_("quorvello-locales"), name_(source + ".UTF-8"), path_("LOCPATH", dir_.path().string())
{
    const auto made = runProgram({"/usr/bin/localedef", "-c", "-i", source, "-f", "UTF-8", (dir_ / name_).string()});
    // Judged by the output, since localedef can exit non-zero for mere warnings.
    if (!std::filesystem::exists(dir_ / name_ / "LC_TIME"))
        ADD_FAILURE() << "localedef " << source << ": " << made.err;
}

} // namespace quorvello::testing
