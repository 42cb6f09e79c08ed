#pragma once

#include "model/canvas/CanvasDocument.h"
#include "ui/canvas/ERDCardPictures.h"
#include "ui/canvas/ERDEdgeRenderer.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QNativeGestureEvent;
class QTimer;

// The painted entity-relationship canvas: table cards joined by foreign-key edges on a dot grid,
// with selection, card and edge dragging, panning, rubber-band selection, zoom and deletion from
// the diagram. The canvas works in y-up coordinates: view point = canvas point x zoom + offset,
// where a view point counts from the widget's bottom-left corner.
class CanvasView : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 4.0;
    static constexpr double gridSpacing = 30;
    static constexpr double gridDotRadius = 1;
    static constexpr double edgeTolerance = 6; // canvas units
    static constexpr double zoomStep = 0.2;
    static constexpr double wheelZoomPerUnit = 0.008;
    static constexpr double pinchZoomFactor = 0.5;

    explicit CanvasView(QWidget *parent = nullptr);
    ~CanvasView() override;

    // Told on a later turn of the event loop, when the view still exists: after a zoom by wheel
    // or pinch, after a card drag ends, and on a double-click on a card (the card as it was).
    std::function<void()> onZoomChanged;
    std::function<void()> onNodeDragEnded;
    std::function<void(const CanvasNode &)> onNodeDoubleClicked;

    const CanvasDocument &document() const { return m_document; }
    void setDocument(CanvasDocument document);

    const QList<CanvasNode> &sortedNodes() const;
    const ERDEdgeRenderer::NodeLookup &nodeLookup() const;
    // The edges as drawn, in document order; none where an edge cannot be placed.
    const QList<std::optional<ERDEdgeRenderer::ResolvedEdge>> &resolvedEdges() const;
    const ERDCardPictures &cardPictures() const { return m_cardPictures; }

    // Hit tests take view points (y up).
    std::optional<CanvasNode> nodeAt(const CanvasPoint &viewPoint) const;
    std::optional<CanvasEdge> edgeAt(const CanvasPoint &viewPoint) const;
    CanvasPoint toCanvas(const CanvasPoint &viewPoint) const;
    CanvasPoint toView(const CanvasPoint &canvasPoint) const;
    // A widget position (y down) as a view point, and back.
    CanvasPoint viewPoint(const QPointF &widgetPosition) const;
    QPointF widgetPosition(const CanvasPoint &viewPoint) const;

    // Zoom steps around the middle of the view.
    void zoomIn();
    void zoomOut();
    void resetZoom();
    // The one zoom step under every path: the zoom stays within its limits and the canvas point
    // under the anchor stays there.
    void applyZoom(double delta, const CanvasPoint &anchor);
    // Removes the selected tables and every edge touching them; selected edges only lose
    // their selection.
    void deleteSelection();

    const QSet<QUuid> &selectedNodeIds() const { return m_selectedNodeIds; }
    const QSet<QUuid> &selectedEdgeIds() const { return m_selectedEdgeIds; }
    std::optional<QUuid> hoveredNodeId() const { return m_hoveredNodeId; }
    std::optional<int> hoveredColumnIndex() const { return m_hoveredColumnIndex; }
    bool isRubberBanding() const { return m_gesture == Gesture::rubberBand; }
    bool isDashAnimationRunning() const;
    double dashPhase() const { return m_dashPhase; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Gesture { idle, nodeDrag, edgeDrag, pan, rubberBand };

    void pressAt(const CanvasPoint &p, Qt::KeyboardModifiers modifiers, int clickCount);
    void dragTo(const CanvasPoint &p);
    void release();
    void hover(const CanvasPoint &p);
    void pinch(const QNativeGestureEvent &event);
    void updateRubberBandSelection();
    void updateAnimationTimer();
    void setOffset(const CanvasPoint &offset);
    // Every change of the document goes through here: the caches go and the view repaints.
    template <typename Change>
    void changeDocument(Change change)
    {
        change(m_document);
        documentChanged();
    }
    void documentChanged();
    // Only the viewport changed: what is laid out on the canvas stays.
    template <typename Change>
    void changeViewport(Change change)
    {
        change(m_document.viewport);
        viewportChanged();
    }
    void viewportChanged();
    // A card moved: only its edges are placed again, and only where it and they were and are
    // now is painted.
    void moveCard(const QUuid &id, const CanvasPoint &position);
    // Where a card, with its shadow and ring, and its edges are drawn, in widget pixels.
    QRegion drawnRegion(const QUuid &cardId) const;
    // Where the edges touching any of these cards are drawn, in widget pixels.
    QRegion edgesRegion(const QSet<QUuid> &cardIds) const;
    QRect widgetRect(const QRectF &canvasRect) const;
    void updateCard(const std::optional<QUuid> &id);
    // Calls the callback on a later turn while this view still exists.
    void notifyLater(std::function<void()> callback);

    // Dots wholly under a covered rectangle (a card's opaque body, drawn later) are left out.
    void drawGrid(QPainter &painter, bool isDark, const QRectF &visible, const QList<QRectF> &covered) const;
    void drawRubberBand(QPainter &painter, bool isDark) const;

    CanvasDocument m_document;
    mutable std::optional<QList<CanvasNode>> m_cachedSortedNodes;
    mutable std::optional<ERDEdgeRenderer::NodeLookup> m_cachedNodeLookup;
    mutable std::optional<QList<std::optional<ERDEdgeRenderer::ResolvedEdge>>> m_cachedResolvedEdges;
    ERDCardPictures m_cardPictures;
    QSet<QUuid> m_selectedNodeIds;
    QSet<QUuid> m_selectedEdgeIds;

    Gesture m_gesture = Gesture::idle;
    QUuid m_draggedId; // the card or edge of a drag
    CanvasPoint m_dragStartPoint;
    CanvasPoint m_dragNodeStartPosition;
    double m_dragEdgeStartMidXOffset = 0;
    CanvasPoint m_panStartPoint;
    CanvasPoint m_panStartOffset;
    CanvasPoint m_rubberBandOrigin;
    CanvasPoint m_rubberBandCurrent;

    std::optional<QUuid> m_hoveredNodeId;
    std::optional<int> m_hoveredColumnIndex;
    double m_dashPhase = 0;
    QTimer *m_animationTimer = nullptr;
};
