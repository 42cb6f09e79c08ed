#pragma once

class QWidget;

// The one hover routine of the panels' small views: makes the view report the pointer entering
// and leaving (enterEvent / leaveEvent), and answers whether the pointer rests over it now. Views
// call it after anything that can move them under a still pointer (a menu closing, a scroll, a
// show), so their hover look follows where the pointer really is. A hidden view is never hovered.
bool updateHoverTrackingArea(QWidget &view);
