#pragma once

#include <string_view>

// The public ntfy server. Phone alerts always go there, and every text that names the server names this one.
namespace quorvello::NtfyServer {

inline constexpr std::string_view publicHost = "ntfy.sh";

} // namespace quorvello::NtfyServer
