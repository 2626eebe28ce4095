#pragma once

#include <cstddef>
#include <functional>

namespace quorvello::Hash {

// Mixes the hash of `value` into `seed`, so that a value's fields give one hash together.
template <typename T>
void combine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// The hash of a range of values, in their order.
template <typename Range>
std::size_t ofRange(const Range& values)
{
    std::size_t seed = 0;
    for (const auto& value : values)
        combine(seed, value);
    return seed;
}

} // namespace quorvello::Hash
