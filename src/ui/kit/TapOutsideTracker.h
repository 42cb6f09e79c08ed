#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

// Calls an action for every left or right press in the tracked widget's window that lands
// outside the widget. The press still reaches its target. Lives as a child of the widget.
class TapOutsideTracker : public QObject {
    Q_OBJECT
public:
    TapOutsideTracker(QWidget *view, std::function<void()> action);

    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    std::function<void()> m_action;
    // One press reaches the filter once per widget it travels through; act on it once.
    quint64 m_lastPressTimestamp = 0;
    QPointF m_lastPressPosition;
};
