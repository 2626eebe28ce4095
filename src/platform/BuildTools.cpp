/*
 * Keeps one fixed set of executable names, built on first use and matched exactly, letter case
 * included: "XCBBuildService" is found, "xcbbuildservice" is not.
 */
#include "platform/BuildTools.h"

namespace quorvello::BuildTools {

const std::set<std::string, std::less<>>& names()
{
    static const std::set<std::string, std::less<>> tools{
        "swift-frontend", "swiftc", "swift-build", "swift-driver", "clang", "clang++", "cc", "c++", "ld", "ld64",
        "lld", "rustc", "cargo", "go", "javac", "kotlinc", "xcodebuild", "XCBBuildService", "make", "gmake",
        "ninja", "cmake", "esbuild", "gcc", "g++",
    };
    return tools;
}

} // namespace quorvello::BuildTools
