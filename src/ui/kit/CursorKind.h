#pragma once

#include <Qt>

// The pointer a region asks for, by name.
enum class CursorKind : quint8 {
    arrow,
    openHand,
    closedHand,
    iBeam,
    verticalIBeam,
    pointingHand,
    resizeLeft,
    resizeRight,
    resizeUp,
    resizeDown,
    resizeUpDown,
    resizeLeftRight,
};

// The platform pointer of each kind. One-way resize pointers and the vertical text beam have no
// shape of their own here; they show the two-way resize arrows and the text beam.
Qt::CursorShape pointerStyle(CursorKind kind);
