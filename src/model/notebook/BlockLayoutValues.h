#pragma once

#include <algorithm>
#include <cmath>

// A block's stored layout values as the notebook canvas and the dashboard lay them out: a damaged
// value (no number, no share of a row) lays out as a full row and the kind's least height instead
// of breaking the grid. The record keeps what it holds until the user resizes the block.
namespace block_layout {

inline double usableWidthFraction(double stored)
{
    return std::isfinite(stored) && stored > 0 ? std::min(stored, 1.0) : 1.0;
}

// The tallest a block lays out: two stored heights near the largest number would carry the blocks
// below them past the end of the numbers.
inline constexpr double largestHeight = 100000;

// Below the kind's least height, which the grids raise it to.
inline double usableHeight(double stored)
{
    return std::isfinite(stored) ? std::min(stored, largestHeight) : 0;
}

} // namespace block_layout
