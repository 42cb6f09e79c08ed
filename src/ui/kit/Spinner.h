#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>

class QPainter;
class QTimer;
class QWidget;

// The small indeterminate progress indicator drawn inside buttons and labels: spokes that fade
// round the circle. The driver repaints its widget while it runs.
class Spinner : public QObject {
    Q_OBJECT
public:
    // Mini control size.
    static constexpr int miniSize = 12;

    explicit Spinner(QWidget *widget);

    void setRunning(bool running);
    bool isRunning() const;
    void paint(QPainter &painter, const QRectF &rect, const QColor &color) const;

private:
    QWidget *m_widget;
    QTimer *m_timer;
    int m_step = 0;
};
