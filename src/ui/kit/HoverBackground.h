#pragma once

class QWidget;

// The faint fill of a hovered control (the header's title, suggestion rows, the composer's small
// buttons): white at 0.06 under a dark appearance, black at 0.04 otherwise, none when not hovered.
// The appearance is the one the view's environment shows, read at every call. The fill is
// painted under the view's own drawing, rounded by the given corner radius.
void applyHoverBackground(QWidget &view, bool isHovered, qreal cornerRadius = 0);
