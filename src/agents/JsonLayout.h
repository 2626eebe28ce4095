#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the values of a JSON text lie: for each object its members in the order written (a key written twice is
// listed twice) and for each array its elements, each with the offsets of its pieces. It reads only enough to find
// them: the values themselves are read by the JSON parser.
namespace quorvello::JsonLayout {

struct Item;

// One value: the text [begin, end). An object's items are its members, an array's its elements.
struct Value {
    enum class Kind { object, array, other };
    Kind kind = Kind::other;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<Item> items;
};

// A member or an element. `lead` is where the white space before it begins (just after the opening bracket or the
// comma); `begin` where the member's key, or the element, begins.
struct Item {
    std::size_t lead = 0;
    std::size_t begin = 0;
    // A member's key, decoded, and where its text ends (the first byte after the closing quote).
    std::string key;
    std::size_t keyEnd = 0;
    Value value;
};

// The layout of the top-level value of a JSON text; nothing when the text is not JSON (as the JSON parser reads
// it), which includes a text nested deeper than it takes.
std::optional<Value> of(std::string_view text);

} // namespace quorvello::JsonLayout
