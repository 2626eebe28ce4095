#pragma once

#include "core/UniqueFd.h"

#include <string>
#include <vector>

namespace quorvello::testing {

// The system log of the test process and the programs it starts from now on: a socket at /dev/log that collects
// what they log, in a mount namespace of the test's own, whose /dev is a folder of its own with this computer's
// devices bound into it. Needs root (of the computer or of the test's own user namespace) and a process of one
// thread; where it cannot be made, ready() is false. The computer's /dev is left as it was.
class PrivateSystemLog {
public:
    PrivateSystemLog();
    ~PrivateSystemLog();
    PrivateSystemLog(const PrivateSystemLog&) = delete;
    PrivateSystemLog& operator=(const PrivateSystemLog&) = delete;

    bool ready() const { return static_cast<bool>(socket_); }
    // Every message logged so far, each as the log received it ("<priority>time program[pid]: text").
    std::vector<std::string> messages();

private:
    bool devMounted_ = false;
    UniqueFd socket_;
    std::vector<std::string> messages_;
};

} // namespace quorvello::testing
