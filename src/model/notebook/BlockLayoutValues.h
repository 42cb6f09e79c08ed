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

// Below the kind's least height, which the grids raise it to.
inline double usableHeight(double stored)
{
    return std::isfinite(stored) ? stored : 0;
}

} // namespace block_layout
