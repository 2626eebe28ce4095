/*
 * Moves the saved mode one step round a ring of three and returns the mode it moved to.
 */
#include "app/ModeCycle.h"

namespace quorvello::ModeCycle {

Mode advance(AppServices& services)
{
    Config next = services.config();
    switch (next.mode) {
    case Mode::off:
        next.mode = Mode::auto_;
        services.apply(std::move(next), true);
        return Mode::auto_;
    case Mode::auto_:
        // No end is given, so this hold has no time limit.
        services.stayAwake(std::nullopt);
        return Mode::on;
    case Mode::on:
        next.mode = Mode::off;
        services.apply(std::move(next), true);
        return Mode::off;
    }
    return next.mode;
}

} // namespace quorvello::ModeCycle
