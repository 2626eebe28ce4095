#pragma once

#include "support/TempDir.h"

#include <string>

namespace quorvello::testing {

// A locale of the system's sources compiled with localedef into a folder of the test's own and found there
// through LOCPATH while this lives, since the machine need not have it installed: "de_DE" gives "de_DE.UTF-8".
class CompiledLocale {
public:
    explicit CompiledLocale(const std::string& source);

    // The name to give LC_ALL, LC_TIME or LANG.
    const std::string& name() const { return name_; }

private:
    TempDir dir_;
    std::string name_;
    ScopedEnv path_;
};

} // namespace quorvello::testing
