#pragma once

#include "core/Loop.h"
#include "platform/DesktopColourScheme.h"
#include "platform/ConfigEnums.h"

#include <QPalette>

#include <functional>
#include <memory>
#include <optional>

namespace quorvello {

// The app's light or dark look, for the whole application (the popover included): the light or the dark palette,
// or back the desktop's own for `system`. Where the desktop gives no palette, `system` is the dark palette while the
// desktop prefers a dark look and the light one otherwise, and follows the preference as it changes.
class Appearance {
public:
    // Made before the application's palette first changes, which it takes for the desktop's. `onDesktopChange` runs
    // when the look the desktop prefers changes.
    explicit Appearance(Loop& loop, std::function<void()> onDesktopChange = {});

    void apply(AppearanceChoice choice);
    // The look the desktop prefers: that of its palette where it gives one, else the one it states.
    ColourScheme desktopScheme() const;

private:
    void show(AppearanceChoice choice);

    // The desktop's own palette; nothing where it gives none.
    const std::optional<QPalette> desktop_;
    // As last applied; nothing before the first.
    std::optional<AppearanceChoice> choice_;
    // Where the desktop gives no palette.
    std::unique_ptr<DesktopColourScheme> desktopScheme_;
};

} // namespace quorvello
