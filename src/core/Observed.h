#pragma once

#include "core/ChangeNotice.h"

#include <utility>

namespace quorvello {

// One observable value of an object whose subscribers its ChangeNotice tells of changes. Storing a value equal to
// the one held is silent; only a real change is told.
template <typename T>
class Observed {
public:
    explicit Observed(ChangeNotice& notice, T initial = T{}) : notice_(notice), value_(std::move(initial)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }

    Observed& operator=(T value)
    {
        if (!(value_ == value)) {
            value_ = std::move(value);
            notice_.changed();
        }
        return *this;
    }
    // Changes a copy of the value and stores it as above.
    template <typename Change>
    void modify(Change&& change)
    {
        T copy = value_;
        std::forward<Change>(change)(copy);
        *this = std::move(copy);
    }

private:
    ChangeNotice& notice_;
    T value_;
};

} // namespace quorvello
