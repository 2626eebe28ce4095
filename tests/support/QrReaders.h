#pragma once

#include <filesystem>
#include <string>

namespace quorvello::testing {

// What two QR readers written by others find in a PNG image: Debian's zbarimg and jsQR (the reader phone web
// pages use). Each gives the text of the one code it found, or "error: ..." when it found none.
struct QrReadings {
    std::string zbar;
    std::string jsQR;
};
QrReadings readQrCodes(const std::filesystem::path& png);

} // namespace quorvello::testing
