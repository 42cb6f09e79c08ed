#pragma once

#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QTimer;

// The drag state of one tab strip: at most one tab drag runs in it at a time. The screen frames
// of the strip's tabs by tab index feed the insertion index without asking the views mid-drag.
struct TabDragState {
    QMap<int, QRectF> tabScreenFrames;
    std::optional<int> draggedTabIndex;
    std::optional<int> currentInsertionIndex;
    QPointer<QScrollArea> dragScrollView;
    qreal dragScrollMinX = 0;
    qreal dragScrollMaxX = 0;
    qreal dragPanelOriginY = 0;
    QPointer<QLabel> dragPanel;
    QTimer *dragAutoScrollTimer = nullptr;
    int dragAutoScrollDirection = 0;
    // Called after each auto-scroll step so every tab records its frame again.
    std::function<void()> onFramesNeedUpdate;

    // The key of the first frame (left to right) whose mid x lies right of x, else the last key + 1.
    std::optional<int> insertionIndex(qreal screenX) const;
};

// The container of one tab in the strip: a click selects, a drag past 3 points starts a drag and
// past 12 points horizontally lifts the tab, which then floats along the strip as a picture
// while the strip opens a gap; near the strip's edges the row scrolls by itself. The release is
// the only way out; over a new slot the host is asked to move the tab.
class DraggableTab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
public:
    static constexpr qreal dragThreshold = 3;
    static constexpr qreal pullOutThreshold = 12;
    static constexpr qreal tabWidth = 182;
    static constexpr qreal autoScrollEdge = 40;
    static constexpr qreal autoScrollStep = 8;

    DraggableTab(TabDragState *dragState, QWidget *parent = nullptr);
    ~DraggableTab() override;

    int tabIndex = 0;
    QString snapshotTitle;
    QString snapshotIcon = QStringLiteral("doc");
    QWidget *hostedView() const { return m_hostedView; }
    void setHostedView(QWidget *view);

    std::function<void(int from, int to)> onReorder;
    std::function<void()> onDragBegin;
    std::function<void(int tabIndex, std::optional<int> insertionIndex)> onDragPulledOut;
    std::function<void(std::optional<int> insertionIndex)> onInsertionIndexChanged;
    std::function<void(bool willReorder)> onDragEnded;
    std::function<void()> onSelect;

    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal alpha);
    bool isDragging() const { return m_isDragging; }
    bool hasBeenPulledOut() const { return m_hasBeenPulledOut; }
    void registerScreenFrame();
    // The floating picture of the tab: the hosted view with 10 points on each side.
    QPixmap dragPicture() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A screen reader's press of the tab.
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void beginDrag(const QPointF &globalPosition);
    void lift(qreal x);
    void moveLifted(qreal x);
    void endDrag(qreal x);
    void updateAutoScroll(qreal x);
    void stopAutoScroll();
    void autoScrollTick();
    void updateScrollBounds();
    void placePanel(qreal screenX);
    void closePanel();

    TabDragState *m_dragState;
    QPointer<QWidget> m_hostedView;
    std::optional<QPointF> m_mouseDownLocation;
    bool m_isDragging = false;
    bool m_hasBeenPulledOut = false;
    QPointF m_initialDragScreenPosition;
    qreal m_dragOffsetX = 0;
    qreal m_alpha = 1;
};
