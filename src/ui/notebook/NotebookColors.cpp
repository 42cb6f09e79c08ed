/*
 * Turns the dark flag and the active or hovering state a caller passes into a colour, keeping no
 * state of its own. Neutral surfaces come from gray() and accented ones from accent(), so a change
 * of the system accent reaches the latter. Many results are translucent, so what shows depends on
 * what is painted beneath.
 */
#include "ui/notebook/NotebookColors.h"

#include "ui/kit/SystemColors.h"

namespace {

// One level serves all three channels: gray(1, 0.06) is white at 6 percent, gray(0, 0.25) black at
// a quarter.
QColor gray(qreal white, qreal alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor accent(bool dark, qreal alpha)
{
    return SystemColors::withOpacity(SystemColors::color(NamedTint::appAccent, dark), alpha);
}

} // namespace

QColor NotebookColors::cardBackground(bool dark) { return dark ? gray(0, 0.25) : gray(1, 1); }

QColor NotebookColors::cardShadow() { return gray(0, 0.1); }

QColor NotebookColors::inputContainerFill(bool dark) { return dark ? gray(1, 0.06) : gray(1, 1); }

QColor NotebookColors::inputContainerBorder(bool dark) { return dark ? gray(1, 0.12) : gray(1, 1); }

QColor NotebookColors::inputContainerShadow() { return gray(0, 0.08); }

QColor NotebookColors::betaTagFill(bool dark) { return accent(dark, dark ? 0.12 : 0.08); }

QColor NotebookColors::betaTagBorder(bool dark) { return accent(dark, dark ? 0.25 : 0.20); }

QColor NotebookColors::sendButtonFill(bool dark, bool active, bool hovering)
{
    // Active outranks hovering, so an active button looks the same under the pointer; an inactive
    // dark one goes from 10 to 15 percent white.
    if (active)
        return accent(dark, 1);
    if (dark)
        return gray(1, hovering ? 0.15 : 0.10);
    return gray(0, hovering ? 0.10 : 0.06);
}

QColor NotebookColors::sendButtonIcon(bool dark, bool active)
{
    if (active)
        return gray(1, 1);
    return dark ? gray(1, 0.5) : gray(0, 0.3);
}

QColor NotebookColors::connectionButtonHover(bool dark) { return dark ? gray(1, 0.08) : gray(0, 0.05); }

QColor NotebookColors::toolbarButtonFill(bool dark, bool hovering)
{
    if (dark)
        return gray(1, hovering ? 0.10 : 0.04);
    return gray(0, hovering ? 0.08 : 0.04);
}

// Nearly opaque: the compact title is drawn on it, over whatever blocks scroll beneath.
QColor NotebookColors::toolbarTint(bool dark) { return dark ? gray(0.12, 0.92) : gray(1, 0.92); }

QColor NotebookColors::segmentTrack(bool dark) { return dark ? gray(0, 0.2) : gray(0, 0.04); }

QColor NotebookColors::segmentHighlight(bool dark)
{
    // This branch runs in dark mode alone, hence the fixed true.
    return dark ? SystemColors::withOpacity(SystemColors::color(SystemColor::control, true), 0.3) : gray(1, 1);
}

QColor NotebookColors::segmentHighlightShadow() { return gray(0, 0.1); }

QColor NotebookColors::accentPlate(bool dark, bool hovering) { return accent(dark, hovering ? 0.85 : 1); }
