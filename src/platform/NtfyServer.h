#pragma once

#include <string>
#include <string_view>

// The public ntfy server. Phone alerts always go there, and every text that names the server names this one.
namespace quorvello::NtfyServer {

inline constexpr std::string_view publicHost = "ntfy.sh";

// "https://" and the public host: the base address of the server.
const std::string& publicURL();

// The variable that names another server for the phone alerts, such as "http://127.0.0.1:8080", honoured only on
// an emulated machine (QUORVELLO_ROOT set to a folder other than "/"), where tests reach a server of their own. An
// app on a real computer never sends its alerts anywhere but the public server.
inline constexpr const char* testServerVariable = "QUORVELLO_NTFY_URL";

// Where the phone alerts go: the public server, or the one `testServerVariable` names on an emulated machine.
std::string alertsURL();

// Whether the text is a topic the server takes: 1 to 64 characters, each an ASCII letter or digit, "-" or "_".
bool isTopic(std::string_view text);

} // namespace quorvello::NtfyServer
