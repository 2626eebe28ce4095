#pragma once

#include "machine/Machine.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvello::bench {

// A temporary HOME, and with it a state folder, while it lives.
class BenchHome {
public:
    BenchHome()
    {
        if (const char* home = std::getenv("HOME"))
            previous_ = home;
        char pattern[] = "/tmp/quorvello-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        ::setenv("HOME", folder_.c_str(), 1);
    }
    ~BenchHome()
    {
        if (previous_)
            ::setenv("HOME", previous_->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
    std::optional<std::string> previous_;
};

// A fresh emulated machine in a temporary folder, named by QUORVELLO_ROOT while it lives.
class BenchMachine {
public:
    BenchMachine()
    {
        char pattern[] = "/tmp/quorvello-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        Machine(root_).write(MachineState::fresh());
        ::setenv("QUORVELLO_ROOT", root_.c_str(), 1);
    }
    ~BenchMachine()
    {
        ::unsetenv("QUORVELLO_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

} // namespace quorvello::bench
