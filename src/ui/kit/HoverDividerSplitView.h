#pragma once

#include <QSplitter>
#include <QTimer>

// A side-by-side split whose 2-point divider is drawn only after the pointer has rested within
// 10 points of it for 150 ms. While the sidebar is collapsed the divider has no thickness.
class HoverDividerSplitView : public QSplitter {
    Q_OBJECT
public:
    static constexpr int dividerThickness = 2;
    static constexpr int hoverReach = 10;
    static constexpr int showDelayMs = 150;

    explicit HoverDividerSplitView(QWidget *parent = nullptr);
    ~HoverDividerSplitView() override;

    bool isDividerVisible() const { return m_dividerVisible; }
    bool isShowPending() const { return m_showTimer.isActive(); }
    bool isSidebarCollapsed() const { return m_sidebarCollapsed; }
    void setSidebarCollapsed(bool collapsed);

    // Zero when fewer than two panes are shown; otherwise the line after the first pane.
    QRect dividerRect() const;
    // Updates the hover state for a pointer position in this view's coordinates.
    void updateHover(const QPoint &position);
    void hideDivider();

protected:
    QSplitterHandle *createHandle() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_dividerVisible = false;
    bool m_sidebarCollapsed = false;
    QTimer m_showTimer;
};
