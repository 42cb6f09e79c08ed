#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class NotebookBlock;
class QAbstractScrollArea;
class QPainter;
class QTimer;

// The state of one block being dragged to a new place, shared by the notebook canvas and the
// dashboard grid: the floating snapshot that follows the pointer, the scrolling near the scroll
// area's edges and the dashed previews of a row's division. It decides nothing about where the
// block lands. The owner's overlay paints what it holds; `changed` asks for a repaint.
class BlockDragController : public QObject {
    Q_OBJECT
public:
    struct DivisionColumn {
        double fraction = 0;
        bool isInsertionTarget = false;
    };
    struct DivisionPreview {
        QRectF rect;
        bool isInsertionTarget = false;
    };

    static constexpr double compactSnapshotWidth = 180;
    static constexpr double compactSnapshotHeight = 36;
    static constexpr double autoScrollEdge = 90;
    static constexpr double autoScrollTopSpeed = 36;
    static constexpr int autoScrollIntervalMs = 16;

    explicit BlockDragController(QObject *parent = nullptr);
    ~BlockDragController() override;

    bool isDragging() const { return m_dragging; }
    std::optional<int> dragSourceIndex() const { return m_sourceIndex; }
    QPointF lastDragPoint() const { return m_lastDragPoint; }
    QPointF dragOffset() const { return m_dragOffset; }
    // The snapshot in the host's coordinates; empty when no drag runs.
    std::optional<QRectF> snapshotRect() const { return m_snapshotRect; }
    QString snapshotTitle() const { return m_snapshotTitle; }
    QString snapshotSymbol() const { return m_snapshotSymbol; }
    bool isAutoScrolling() const;
    double autoScrollDelta() const { return m_autoScrollDelta; }

    // Starts a drag with the pointer at `pointer` (host coordinates). Without a source frame the
    // snapshot is the compact pill just right of the pointer; with one it covers the frame.
    void beginDrag(int sourceIndex, const NotebookBlock &block, QPointF pointer,
                   std::optional<QRectF> sourceFrame = std::nullopt);
    // Moves the snapshot with the pointer; ignored without a drag.
    void updateDrag(QPointF pointer);
    // Starts, retargets or stops scrolling from the pointer's place in the scroll area's viewport.
    void updateAutoScroll(QAbstractScrollArea *scrollArea, QPointF pointerInViewport, std::function<void()> onTick);
    // One scrolling step, as the timer does it.
    void performAutoScrollStep();
    void endDrag();

    // Points per step for a pointer `distanceFromTop` below the top of a viewport `height` high;
    // negative scrolls up. The top zone wins where the two overlap.
    static double autoScrollDeltaFor(double distanceFromTop, double height);
    static QString symbolFor(NotebookBlockKind kind);
    static QString fallbackTitle(NotebookBlockKind kind);
    // What stands for a block without a title: "Untitled Chart" and so on.
    static QString untitledTitle(NotebookBlockKind kind);
    // The columns a row would divide into; fractions summing above 1 are scaled to 1. Each column
    // has a 12-point handle strip, as a dashboard card has.
    static std::vector<DivisionPreview> divisionPreviews(const std::vector<DivisionColumn> &columns, const QRectF &row,
                                                         double dx, double dy);
    static void paintDivisionPreviews(QPainter &painter, const std::vector<DivisionPreview> &previews,
                                      const QColor &accent);
    // The floating pill: background, shadow, symbol and title.
    static void paintDragSnapshot(QPainter &painter, const QRectF &rect, const QString &title, const QString &symbol,
                                  bool dark);

signals:
    void changed();

private:
    void stopAutoScroll();

    bool m_dragging = false;
    std::optional<int> m_sourceIndex;
    QPointF m_lastDragPoint;
    std::optional<QRectF> m_snapshotRect;
    QPointF m_dragOffset;
    QString m_snapshotTitle;
    QString m_snapshotSymbol;
    QTimer *m_autoScrollTimer = nullptr;
    QPointer<QAbstractScrollArea> m_autoScrollArea;
    double m_autoScrollDelta = 0;
    // Fractions of a point carried between steps; scroll bars count whole points.
    double m_autoScrollRemainder = 0;
    std::function<void()> m_autoScrollOnTick;
};
