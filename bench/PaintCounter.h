#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paint events of one widget, so a frame can tell whether the queued repaint came.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};
