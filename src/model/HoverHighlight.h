#pragma once

#include <optional>

// The background of a hover-tracking view: white at 0.06 under a dark appearance, otherwise
// black at 0.04; none when the pointer is not over the view.
struct HoverHighlight {
    int red;
    int green;
    int blue;
    double opacity;

    // appearanceIsDark: the best match of the effective appearance, none when nothing matches.
    static std::optional<HoverHighlight> forHover(bool isHovered, std::optional<bool> appearanceIsDark);
};
