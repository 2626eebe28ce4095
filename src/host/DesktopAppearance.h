#pragma once

#include "core/Loop.h"
#include "host/Registration.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorvello {

// The look the desktop prefers for the windows of its programs.
enum class ColourScheme { unstated, dark, light };

// The desktop's settings service, where it states the colour scheme it prefers. The service may run before the
// program, start after it or not at all, and what it says of the scheme may name none.
class DesktopAppearance {
public:
    virtual ~DesktopAppearance() = default;

    // What the service said of the scheme: the scheme, or nothing for a value that names no scheme at all.
    using Heard = std::function<void(std::optional<ColourScheme>)>;

    // Listening to the service: it goes on while this lives.
    class Listening : public Registration {
    public:
        // Asks the service for the scheme, without starting a service that does not run. Its answer comes to the
        // listener's `heard`; a service that does not run gives none.
        virtual void ask() = 0;
    };

    // Listens to the service: `heard` runs on the loop's thread with each answer to Listening::ask() and each
    // notice of a change the service gives, and `started` each time the service starts to run. Nothing when the
    // service cannot be reached at all.
    virtual std::unique_ptr<Listening> listen(Loop& loop, std::function<void()> started, Heard heard) = 0;
};

} // namespace quorvello
