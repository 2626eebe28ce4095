// Reads a property of an object on the session bus as fast as the bus takes the calls, as a runaway peer might: many
// calls on their way at once, another sent for each answer, for the seconds given; then prints how many were answered
// and how many failed. Usage: quorvello-read-flood <service> <path> <interface> <property> <seconds>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Calls on their way at once.
constexpr int inFlight = 256;

struct Count {
    long answered = 0;
    long failed = 0;
    int waiting = 0;
};

int counted(sd_bus_message* answer, void* data, sd_bus_error*)
{
    auto& count = *static_cast<Count*>(data);
    --count.waiting;
    ++(sd_bus_message_is_method_error(answer, nullptr) ? count.failed : count.answered);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stol(argv[5]));
    Count count;
    while (std::chrono::steady_clock::now() < end) {
        for (; count.waiting < inFlight; ++count.waiting)
            if (sd_bus_call_method_async(bus, nullptr, argv[1], argv[2], "org.freedesktop.DBus.Properties", "Get",
                                         counted, &count, "ss", argv[3], argv[4])
                < 0)
                return 1;
        int processed = 0;
        while ((processed = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (processed < 0 || sd_bus_wait(bus, 100'000) < 0)
            return 1;
    }
    std::printf("%ld %ld\n", count.answered, count.failed);
    sd_bus_flush_close_unref(bus);
    return 0;
}
