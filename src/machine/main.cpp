// quorvello-machine: the control tool of the emulated machine, and the stand-in of each Mac tool whose name it is
// started by (the machine's /usr/bin/pmset, /usr/bin/sudo, ... are links to it).
#include "machine/control/Control.h"
#include "machine/tools/StandIns.h"

#include <filesystem>

int main(int argc, char** argv)
{
    using namespace quorvello;
    const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    if (const auto* standIn = StandIns::find(name))
        return StandIns::run(*standIn, argc, argv);
    return Control::main(argc, argv);
}
