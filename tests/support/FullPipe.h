#pragma once

#include "core/UniqueFd.h"

namespace quorvello::testing {

// A pipe whose ends never block, for a watch of its writing end: filled, it takes nothing more until drained.
class FullPipe {
public:
    FullPipe();

    int reading() const { return reading_.get(); }
    int writing() const { return writing_.get(); }
    // Writes until the pipe takes no more.
    void fill() const;
    // Reads all that it holds.
    void drain() const;

private:
    UniqueFd reading_;
    UniqueFd writing_;
};

} // namespace quorvello::testing
