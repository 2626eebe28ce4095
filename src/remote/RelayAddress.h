#pragma once

#include <optional>
#include <string>
#include <string_view>

// The addresses of the ntfy relay that the phone remote uses, made from the relay server's address as the pairing
// record holds it.
namespace quorvello::RelayAddress {

// The server's address without one trailing "/".
std::string_view base(std::string_view server);
// The stream of the command topics (joined by ","): base + "/" + topics + "/json", and "?since=" + the cursor when
// there is one.
std::string subscribe(std::string_view server, std::string_view topics, const std::optional<std::string>& cursor);
// Where a reply is published: base + "/" + the reply topic.
std::string publish(std::string_view server, std::string_view topic);
// The server as the person reads it: every "https://" removed, then one trailing "/".
std::string host(std::string_view server);
// Whether the text can be sent as an address: printable ASCII only, no blank.
bool isUrl(std::string_view text);

} // namespace quorvello::RelayAddress
