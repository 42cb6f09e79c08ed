#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Tells a view which window it is in. A "window" is a window page of a tab group where the owner
// marked one, otherwise the view's top-level widget.
class WindowReader : public QObject {
    Q_OBJECT
public:
    static void markAsWindow(QWidget *page);
    // The nearest marked ancestor, else the top-level widget; null for a widget with no parent.
    static QWidget *windowOf(const QWidget *view);
    // Whether a key the target receives is one of view's window: the target lies in that window,
    // or in the frame around it outside every window (a tab group's strip and menu bar).
    static bool isInWindowOf(const QWidget *target, const QWidget *view);

    // Calls onChange with the new window (null when the view left its window) each time the view
    // moves into another one. Lives as a child of the view.
    WindowReader(QWidget *view, std::function<void(QWidget *)> onChange);
    // Takes effect with the next move.
    void setOnChange(std::function<void(QWidget *)> onChange) { m_onChange = std::move(onChange); }
    QWidget *lastWindow() const { return m_lastWindow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();
    void report();

    QWidget *m_view;
    std::function<void(QWidget *)> m_onChange;
    QPointer<QWidget> m_lastWindow;
    QList<QPointer<QWidget>> m_watched;
};
