#pragma once

#include <QFrame>

// The information pop-over of a code view: the language service's view in a scrolling pane of the
// given width, 1.1 times as high; it closes when the user clicks elsewhere.
class InfoPopover : public QFrame {
    Q_OBJECT
public:
    InfoPopover(QWidget *content, int width, QWidget *parent = nullptr);
    // Shows the pop-over below a rectangle in global coordinates.
    void showBelow(const QRect &globalRect);
};
