#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

// The paint events of the widgets it watches: how many came, and the area they asked for (in each
// widget's own coordinates, so an area is read from one widget at a time).
class PaintRecorder : public QObject {
public:
    void watch(QWidget *widget) { widget->installEventFilter(this); }
    void reset()
    {
        count = 0;
        region = QRegion();
    }
    int count = 0;
    QRegion region;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};
