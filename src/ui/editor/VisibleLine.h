#pragma once

#include <QtGlobal>

// One line of a code view in sight: its index, the viewport y of its first row and the height of
// all its rows.
struct VisibleLine {
    qint64 line;
    int top;
    int height;
};
