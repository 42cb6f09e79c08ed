/*
 * Picks a translucent overlay colour from the hover state and appearance, treating an unknown
 * appearance as light.
 */
#include "model/HoverHighlight.h"

std::optional<HoverHighlight> HoverHighlight::forHover(bool isHovered, std::optional<bool> appearanceIsDark)
{
    if (!isHovered)
        return std::nullopt;
    if (appearanceIsDark.value_or(false))
        return HoverHighlight{255, 255, 255, 0.06};
    return HoverHighlight{0, 0, 0, 0.04};
}
