/*
 * Checks how a key combination is written: the modifiers that are set come first, in the order
 * Ctrl, Alt, Super, then the key, all joined by plus signs.
 */
#include "core/KeyNames.h"

#include <gtest/gtest.h>

namespace quorvello {
namespace {

TEST(KeyNames, ModifiersGoInTheDesktopsOrderBeforeTheKey)
{
    const std::pair<KeyNames::Combination, const char*> cases[] = {
        {KeyNames::hotKey, "Ctrl+Alt+Super+A"},
        {KeyNames::settings, "Ctrl+,"},
        {KeyNames::quit, "Ctrl+Q"},
        {{.alt = true, .key = "F4"}, "Alt+F4"},
        {{.super = true, .key = "L"}, "Super+L"},
        {{.key = "Escape"}, "Escape"},
    };
    for (const auto& [keys, named] : cases)
        EXPECT_EQ(KeyNames::text(keys), named);
}

} // namespace
} // namespace quorvello
