// Posts many small requests to the app on the session bus as fast as the bus takes them, as a runaway process of
// the same user might. Usage: quorvello-flood-requests <count> <command> [<arguments as a JSON object>]
#include <systemd/sd-bus.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const long count = std::stol(argv[1]);
    const auto args = argc == 4 ? nlohmann::json::parse(argv[3]) : nlohmann::json::object();
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return 1;
    for (long n = 0; n < count; ++n) {
        const nlohmann::json request = {{"id", "flood-" + std::to_string(n)}, {"cmd", argv[2]}, {"args", args}};
        const std::string userInfo = nlohmann::json{{"json", request.dump()}}.dump();
        if (sd_bus_emit_signal(bus, "/com/zelmorand/Quorvello", "com.zelmorand.Quorvello", "request", "s",
                               userInfo.c_str()) < 0)
            return 1;
        if (n % 512 == 511 && sd_bus_flush(bus) < 0)
            return 1;
    }
    sd_bus_flush(bus);
    sd_bus_flush_close_unref(bus);
    return 0;
}
