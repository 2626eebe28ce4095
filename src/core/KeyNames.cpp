/*
 * Appends the held modifiers in a fixed order, then the key: ctrl with "," gives "Ctrl+,".
 */
#include "core/KeyNames.h"

#include <initializer_list>
#include <utility>

namespace quorvello::KeyNames {

std::string text(const Combination& keys)
{
    std::string named;
    for (const auto& [held, name] : {std::pair{keys.ctrl, "Ctrl+"}, {keys.alt, "Alt+"}, {keys.super, "Super+"}})
        if (held)
            named += name;
    return named.append(keys.key);
}

} // namespace quorvello::KeyNames
