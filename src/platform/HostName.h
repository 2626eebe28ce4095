#pragma once

#include <string>

namespace quorvello::HostName {

// The computer's name as people see it (the system's host name here); "Mac" when the system gives none.
std::string localized();

} // namespace quorvello::HostName
