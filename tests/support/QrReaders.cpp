/*
 * Runs two QR readers on one image and returns both readings for comparison.
 */
#include "support/QrReaders.h"

#include "support/RunProgram.h"

namespace quorvello::testing {

namespace {

// A failed reader gives its exit status and error output as its reading.
std::string found(const ProgramResult& result)
{
    return result.status == 0 ? result.out : "error: " + std::to_string(result.status) + " " + result.err;
}

} // namespace

QrReadings readQrCodes(const std::filesystem::path& png)
{
    // The order counts: all symbologies are switched off, then QR alone on.
    std::string zbar = found(runProgram({"/usr/bin/zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable",
                                         png.string()}));
    // zbarimg ends each code it prints with a line break.
    if (zbar.ends_with('\n'))
        zbar.pop_back();
    return {zbar, found(runProgram({QUORVELLO_NODE, QUORVELLO_READ_QR, png.string()}))};
}

} // namespace quorvello::testing
