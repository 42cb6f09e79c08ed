#include "ui/canvas/CanvasView.h"

#include "ui/canvas/CanvasViewAccessible.h"
#include "ui/canvas/ERDTableCard.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

bool commandHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

bool contains(const QRectF &frame, const CanvasPoint &p)
{
    // Left and bottom borders inside, right and top borders outside.
    return frame.left() <= p.x && p.x < frame.right() && frame.top() <= p.y && p.y < frame.bottom();
}

// The three legs of an edge's elbow, each widened by what its stroke, corners and end marker
// reach: together they hold everything the edge draws, straight or rounded.
std::array<QRectF, 3> legs(const ERDEdgeRenderer::ResolvedEdge &edge)
{
    constexpr double reach = 8;
    const auto leg = [](double x1, double y1, double x2, double y2) {
        return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)))
            .adjusted(-reach, -reach, reach, reach);
    };
    return {leg(edge.startPoint.x, edge.startPoint.y, edge.midX, edge.startPoint.y),
            leg(edge.midX, edge.startPoint.y, edge.midX, edge.endPoint.y),
            leg(edge.midX, edge.endPoint.y, edge.endPoint.x, edge.endPoint.y)};
}

QRectF drawnFrame(const CanvasNode &node)
{
    const double reach = ERDTableCard::drawnReach;
    return ERDTableCard::frame(node).adjusted(-reach, -reach, reach, reach);
}

} // namespace

CanvasView::CanvasView(QWidget *parent) : QWidget(parent)
{
    // Before anything asks for this view's interface (naming it does once readers listen).
    CanvasViewAccessible::install();
    setObjectName(QStringLiteral("CanvasView"));
    m_document.viewport = {{0, 0}, 0.5};
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setAccessibleName(tr("Schema diagram"));
}

CanvasView::~CanvasView() = default;

void CanvasView::setDocument(CanvasDocument document)
{
    m_document = std::move(document);
    documentChanged();
}

void CanvasView::documentChanged()
{
    m_cachedSortedNodes.reset();
    m_cachedNodeLookup.reset();
    m_cachedResolvedEdges.reset();
    update();
    CanvasViewAccessible::documentChanged(this);
}

void CanvasView::viewportChanged()
{
    update();
    CanvasViewAccessible::documentChanged(this);
}

void CanvasView::moveCard(const QUuid &id, const CanvasPoint &position)
{
    QRegion dirty = drawnRegion(id);
    m_document.moveNode(id, position);
    m_cachedSortedNodes.reset();
    m_cachedNodeLookup.reset();
    if (m_cachedResolvedEdges) {
        const ERDEdgeRenderer::NodeLookup &lookup = nodeLookup();
        for (qsizetype i = 0; i < m_document.edges.size(); ++i) {
            const CanvasEdge &edge = m_document.edges[i];
            if (edge.sourceNodeId == id || edge.targetNodeId == id)
                (*m_cachedResolvedEdges)[i] = ERDEdgeRenderer::resolve(edge, lookup);
        }
    }
    dirty += drawnRegion(id);
    update(dirty);
    CanvasViewAccessible::documentChanged(this);
}

QRect CanvasView::widgetRect(const QRectF &canvasRect) const
{
    const CanvasPoint low = toView({canvasRect.left(), canvasRect.top()});
    const CanvasPoint high = toView({canvasRect.right(), canvasRect.bottom()});
    const QPointF a = widgetPosition(low);
    const QPointF b = widgetPosition(high);
    return QRectF(a, b).normalized().toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRegion CanvasView::edgesRegion(const QSet<QUuid> &cardIds) const
{
    QRegion region;
    const QList<std::optional<ERDEdgeRenderer::ResolvedEdge>> &resolved = resolvedEdges();
    for (qsizetype i = 0; i < m_document.edges.size(); ++i) {
        const CanvasEdge &edge = m_document.edges[i];
        if (!resolved[i] || !(cardIds.contains(edge.sourceNodeId) || cardIds.contains(edge.targetNodeId)))
            continue;
        for (const QRectF &leg : legs(*resolved[i]))
            region += widgetRect(leg);
    }
    return region & rect();
}

QRegion CanvasView::drawnRegion(const QUuid &cardId) const
{
    QRegion region = edgesRegion({cardId});
    const ERDEdgeRenderer::NodeLookup &lookup = nodeLookup();
    if (const CanvasNode *node = lookup.value(cardId))
        region += widgetRect(drawnFrame(*node)) & rect();
    return region;
}

void CanvasView::updateCard(const std::optional<QUuid> &id)
{
    if (!id)
        return;
    if (const CanvasNode *node = nodeLookup().value(*id))
        update(widgetRect(drawnFrame(*node)));
}

const QList<CanvasNode> &CanvasView::sortedNodes() const
{
    if (!m_cachedSortedNodes) {
        QList<CanvasNode> nodes = m_document.nodes;
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const CanvasNode &a, const CanvasNode &b) { return a.zIndex < b.zIndex; });
        m_cachedSortedNodes = std::move(nodes);
    }
    return *m_cachedSortedNodes;
}

const QList<std::optional<ERDEdgeRenderer::ResolvedEdge>> &CanvasView::resolvedEdges() const
{
    if (!m_cachedResolvedEdges) {
        const ERDEdgeRenderer::NodeLookup &lookup = nodeLookup();
        QList<std::optional<ERDEdgeRenderer::ResolvedEdge>> resolved;
        resolved.reserve(m_document.edges.size());
        for (const CanvasEdge &edge : m_document.edges)
            resolved.append(ERDEdgeRenderer::resolve(edge, lookup));
        m_cachedResolvedEdges = std::move(resolved);
    }
    return *m_cachedResolvedEdges;
}

const ERDEdgeRenderer::NodeLookup &CanvasView::nodeLookup() const
{
    if (!m_cachedNodeLookup) {
        ERDEdgeRenderer::NodeLookup lookup;
        lookup.reserve(m_document.nodes.size());
        for (const CanvasNode &node : m_document.nodes)
            lookup.insert(node.id, &node);
        m_cachedNodeLookup = std::move(lookup);
    }
    return *m_cachedNodeLookup;
}

CanvasPoint CanvasView::toCanvas(const CanvasPoint &viewPoint) const
{
    const CanvasViewport &viewport = m_document.viewport;
    return {(viewPoint.x - viewport.offset.x) / viewport.zoomLevel, (viewPoint.y - viewport.offset.y) / viewport.zoomLevel};
}

CanvasPoint CanvasView::toView(const CanvasPoint &canvasPoint) const
{
    const CanvasViewport &viewport = m_document.viewport;
    return {canvasPoint.x * viewport.zoomLevel + viewport.offset.x, canvasPoint.y * viewport.zoomLevel + viewport.offset.y};
}

CanvasPoint CanvasView::viewPoint(const QPointF &widgetPosition) const
{
    return {widgetPosition.x(), double(height()) - widgetPosition.y()};
}

QPointF CanvasView::widgetPosition(const CanvasPoint &viewPoint) const
{
    return {viewPoint.x, double(height()) - viewPoint.y};
}

std::optional<CanvasNode> CanvasView::nodeAt(const CanvasPoint &viewPoint) const
{
    const CanvasPoint p = toCanvas(viewPoint);
    const QList<CanvasNode> &nodes = sortedNodes();
    for (auto node = nodes.crbegin(); node != nodes.crend(); ++node)
        if (contains(ERDTableCard::frame(*node), p))
            return *node;
    return std::nullopt;
}

std::optional<CanvasEdge> CanvasView::edgeAt(const CanvasPoint &viewPoint) const
{
    const CanvasPoint p = toCanvas(viewPoint);
    const QList<std::optional<ERDEdgeRenderer::ResolvedEdge>> &resolved = resolvedEdges();
    for (qsizetype i = 0; i < m_document.edges.size(); ++i)
        if (resolved[i] && ERDEdgeRenderer::distanceToRoute(*resolved[i], p) < edgeTolerance)
            return m_document.edges[i];
    return std::nullopt;
}

void CanvasView::applyZoom(double delta, const CanvasPoint &anchor)
{
    changeViewport([&](CanvasViewport &viewport) {
        const double old = viewport.zoomLevel;
        const double zoom = std::max(std::min(old + delta, maximumZoom), minimumZoom);
        viewport.zoomLevel = zoom;
        viewport.offset.x = anchor.x - (anchor.x - viewport.offset.x) / old * zoom;
        viewport.offset.y = anchor.y - (anchor.y - viewport.offset.y) / old * zoom;
    });
}

void CanvasView::zoomIn()
{
    applyZoom(zoomStep, {width() / 2.0, height() / 2.0});
}

void CanvasView::zoomOut()
{
    applyZoom(-zoomStep, {width() / 2.0, height() / 2.0});
}

void CanvasView::resetZoom()
{
    applyZoom(1 - m_document.viewport.zoomLevel, {width() / 2.0, height() / 2.0});
}

void CanvasView::setOffset(const CanvasPoint &offset)
{
    changeViewport([&](CanvasViewport &viewport) { viewport.offset = offset; });
}

void CanvasView::notifyLater(std::function<void()> callback)
{
    if (!callback)
        return;
    QMetaObject::invokeMethod(this, std::move(callback), Qt::QueuedConnection);
}

// Input -----------------------------------------------------------------------------------------

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt(viewPoint(event->position()), event->modifiers(), 1);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    pressAt(viewPoint(event->position()), event->modifiers(), 2);
}

void CanvasView::pressAt(const CanvasPoint &p, Qt::KeyboardModifiers modifiers, int clickCount)
{
    setFocus(Qt::MouseFocusReason);
    const bool command = commandHeld(modifiers);
    if (const std::optional<CanvasNode> node = nodeAt(p)) {
        m_selectedEdgeIds.clear();
        if (clickCount == 2) {
            update();
            if (onNodeDoubleClicked)
                notifyLater([callback = onNodeDoubleClicked, node = *node] { callback(node); });
            return;
        }
        if (command) {
            if (!m_selectedNodeIds.remove(node->id))
                m_selectedNodeIds.insert(node->id);
            updateAnimationTimer();
        } else if (!m_selectedNodeIds.contains(node->id)) {
            m_selectedNodeIds = {node->id};
            updateAnimationTimer();
        }
        changeDocument([&](CanvasDocument &document) { document.bringToFront(node->id); });
        m_gesture = Gesture::nodeDrag;
        m_draggedId = node->id;
        m_dragStartPoint = p;
        m_dragNodeStartPosition = node->position;
        return;
    }
    if (const std::optional<CanvasEdge> edge = edgeAt(p)) {
        m_selectedNodeIds.clear();
        updateAnimationTimer();
        if (command) {
            if (!m_selectedEdgeIds.remove(edge->id))
                m_selectedEdgeIds.insert(edge->id);
        } else {
            m_selectedEdgeIds = {edge->id};
        }
        m_gesture = Gesture::edgeDrag;
        m_draggedId = edge->id;
        m_dragStartPoint = p;
        m_dragEdgeStartMidXOffset = edge->midXOffset;
        update();
        return;
    }
    if (!command) {
        m_selectedNodeIds.clear();
        updateAnimationTimer();
        m_selectedEdgeIds.clear();
    }
    // Alt+drag often moves the window under Linux desktops; Shift+drag pans as well.
    if (modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::ShiftModifier)) {
        m_gesture = Gesture::pan;
        m_panStartPoint = p;
        m_panStartOffset = m_document.viewport.offset;
    } else {
        m_gesture = Gesture::rubberBand;
        m_rubberBandOrigin = m_rubberBandCurrent = p;
    }
    update();
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    const CanvasPoint p = viewPoint(event->position());
    if (event->buttons().testFlag(Qt::LeftButton) && m_gesture != Gesture::idle)
        dragTo(p);
    else
        hover(p);
}

void CanvasView::dragTo(const CanvasPoint &p)
{
    const double zoom = m_document.viewport.zoomLevel;
    switch (m_gesture) {
    case Gesture::nodeDrag:
        // Only the card under the press moves, and only while it is selected (a Command-click
        // that deselected it leaves it in place).
        if (m_selectedNodeIds.contains(m_draggedId))
            moveCard(m_draggedId, {m_dragNodeStartPosition.x + (p.x - m_dragStartPoint.x) / zoom,
                                   m_dragNodeStartPosition.y + (p.y - m_dragStartPoint.y) / zoom});
        break;
    case Gesture::edgeDrag:
        changeDocument([&](CanvasDocument &document) {
            document.setEdgeMidXOffset(m_draggedId, m_dragEdgeStartMidXOffset + (p.x - m_dragStartPoint.x) / zoom);
        });
        break;
    case Gesture::pan:
        setOffset({m_panStartOffset.x + (p.x - m_panStartPoint.x), m_panStartOffset.y + (p.y - m_panStartPoint.y)});
        break;
    case Gesture::rubberBand:
        m_rubberBandCurrent = p;
        updateRubberBandSelection();
        update();
        break;
    case Gesture::idle:
        break;
    }
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    release();
}

void CanvasView::release()
{
    const Gesture ended = std::exchange(m_gesture, Gesture::idle);
    m_draggedId = QUuid();
    if (ended == Gesture::rubberBand) {
        updateRubberBandSelection();
        update();
    }
    if (ended == Gesture::nodeDrag)
        notifyLater(onNodeDragEnded);
}

void CanvasView::updateRubberBandSelection()
{
    const CanvasPoint low = toCanvas({std::min(m_rubberBandOrigin.x, m_rubberBandCurrent.x),
                                      std::min(m_rubberBandOrigin.y, m_rubberBandCurrent.y)});
    const CanvasPoint high = toCanvas({std::max(m_rubberBandOrigin.x, m_rubberBandCurrent.x),
                                       std::max(m_rubberBandOrigin.y, m_rubberBandCurrent.y)});
    const QRectF band(QPointF(low.x, low.y), QPointF(high.x, high.y));
    QSet<QUuid> selected;
    for (const CanvasNode &node : std::as_const(m_document.nodes)) {
        const QRectF frame = ERDTableCard::frame(node);
        // Closed intervals: touching borders count, and a band of no size meets the card it lies in.
        if (band.left() <= frame.right() && frame.left() <= band.right() && band.top() <= frame.bottom()
            && frame.top() <= band.bottom())
            selected.insert(node.id);
    }
    m_selectedNodeIds = std::move(selected);
    update();
    updateAnimationTimer();
}

void CanvasView::hover(const CanvasPoint &viewPosition)
{
    const CanvasPoint c = toCanvas(viewPosition);
    std::optional<QUuid> node;
    std::optional<int> column;
    // Document order, not drawing order: the later of two overlapping cards.
    for (auto it = m_document.nodes.crbegin(); it != m_document.nodes.crend(); ++it) {
        if (contains(ERDTableCard::frame(*it), c)) {
            node = it->id;
            column = ERDTableCard::rowAt(*it, c);
            break;
        }
    }
    if (node == m_hoveredNodeId && column == m_hoveredColumnIndex)
        return;
    // Only the cards whose hovered row changed are painted again.
    updateCard(m_hoveredNodeId);
    m_hoveredNodeId = node;
    m_hoveredColumnIndex = column;
    updateCard(m_hoveredNodeId);
}

void CanvasView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hoveredNodeId || m_hoveredColumnIndex) {
        updateCard(m_hoveredNodeId);
        m_hoveredNodeId.reset();
        m_hoveredColumnIndex.reset();
    }
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A notch of 120 eighths of a degree counts as 15 units, as a pixel would.
    const double unitsX = pixels.isNull() ? angle.x() / 8.0 : double(pixels.x());
    const double unitsY = pixels.isNull() ? angle.y() / 8.0 : double(pixels.y());
    const bool fromTouchpad = event->pointingDevice()
                              && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchPad;
    const bool pans = !commandHeld(event->modifiers())
                      && (event->phase() != Qt::NoScrollPhase || !pixels.isNull() || fromTouchpad);
    event->accept();
    if (pans) {
        const CanvasPoint offset = m_document.viewport.offset;
        setOffset({offset.x + unitsX, offset.y - unitsY});
        return;
    }
    applyZoom(unitsY * wheelZoomPerUnit, viewPoint(event->position()));
    notifyLater(onZoomChanged);
}

bool CanvasView::event(QEvent *event)
{
    // Delete and Backspace belong to the focused canvas, not to a window shortcut on the same key.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            pinch(*gesture);
            return true;
        }
    }
    return QWidget::event(event);
}

void CanvasView::pinch(const QNativeGestureEvent &event)
{
    applyZoom(event.value() * pinchZoomFactor, viewPoint(event.position()));
    notifyLater(onZoomChanged);
}

void CanvasView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasView::deleteSelection()
{
    if (!m_selectedNodeIds.isEmpty()) {
        const QSet<QUuid> removed = std::exchange(m_selectedNodeIds, {});
        changeDocument([&](CanvasDocument &document) {
            document.nodes.removeIf([&](const CanvasNode &node) { return removed.contains(node.id); });
            document.edges.removeIf([&](const CanvasEdge &edge) {
                return removed.contains(edge.sourceNodeId) || removed.contains(edge.targetNodeId);
            });
        });
        updateAnimationTimer();
    }
    m_selectedEdgeIds.clear();
    update();
}

void CanvasView::updateAnimationTimer()
{
    if (!m_selectedNodeIds.isEmpty() && !m_animationTimer) {
        m_animationTimer = new QTimer(this);
        m_animationTimer->setInterval(1000 / 15);
        connect(m_animationTimer, &QTimer::timeout, this, [this] {
            m_dashPhase += 0.5;
            // The dashes move on the edges of the selected cards only.
            update(edgesRegion(m_selectedNodeIds));
        });
        m_animationTimer->start();
    } else if (m_selectedNodeIds.isEmpty() && m_animationTimer) {
        delete m_animationTimer;
        m_animationTimer = nullptr;
        m_dashPhase = 0;
    }
}

bool CanvasView::isDashAnimationRunning() const
{
    return m_animationTimer != nullptr;
}

// Drawing ---------------------------------------------------------------------------------------

void CanvasView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isDark = AppearanceService::isDarkFor(this);
    const QRegion &dirty = event->region();
    const QRect bounds = dirty.boundingRect();
    painter.fillRect(bounds, SystemColors::color(NamedTint::canvasBackground, isDark));

    const CanvasViewport &viewport = m_document.viewport;
    painter.save();
    // View points count up from the bottom-left corner; the canvas lies under offset and zoom.
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.translate(viewport.offset.x, viewport.offset.y);
    painter.scale(viewport.zoomLevel, viewport.zoomLevel);

    // Only what reaches the part being painted is drawn; the painter clips to it anyway.
    const CanvasPoint low = toCanvas(viewPoint(bounds.bottomLeft() + QPointF(0, 1)));
    const CanvasPoint high = toCanvas(viewPoint(bounds.topRight() + QPointF(1, 0)));
    const QRectF visible = QRectF(QPointF(low.x, low.y), QPointF(high.x, high.y)).normalized();

    // Cards reaching less than their shadow's padding into the view are not drawn.
    const CanvasPoint viewLow = toCanvas({0, 0});
    const CanvasPoint viewHigh = toCanvas({double(width()), double(height())});
    const QRectF inView(QPointF(viewLow.x, viewLow.y), QPointF(viewHigh.x, viewHigh.y));
    QList<const CanvasNode *> cards;
    QList<QRectF> covered; // what the cards' bodies paint over the edges
    for (const CanvasNode &node : sortedNodes()) {
        const QRectF frame = drawnFrame(node);
        if (!ERDTableCard::frame(node).adjusted(-12, -12, 12, 12).intersects(inView) || !frame.intersects(visible)
            || !dirty.intersects(widgetRect(frame)))
            continue;
        cards.append(&node);
        if (node.kind.erdTableData()) // only table cards are drawn
            for (const QRectF &part : ERDTableCard::opaqueParts(node))
                covered.append(part);
    }
    drawGrid(painter, isDark, visible, covered);

    const QList<std::optional<ERDEdgeRenderer::ResolvedEdge>> &resolved = resolvedEdges();
    for (qsizetype i = 0; i < m_document.edges.size(); ++i) {
        const CanvasEdge &edge = m_document.edges[i];
        if (!resolved[i] || !ERDEdgeRenderer::bounds(*resolved[i]).intersects(visible))
            continue;
        const std::array<QRectF, 3> parts = legs(*resolved[i]);
        if (std::none_of(parts.begin(), parts.end(), [&](const QRectF &leg) { return dirty.intersects(widgetRect(leg)); }))
            continue;
        ERDEdgeRenderer::StrokeState state;
        state.isAttached = m_selectedNodeIds.contains(edge.sourceNodeId) || m_selectedNodeIds.contains(edge.targetNodeId);
        state.isSelected = m_selectedEdgeIds.contains(edge.id);
        state.isDark = isDark;
        state.dashPhase = m_dashPhase;
        ERDEdgeRenderer::stroke(painter, *resolved[i], state, visible, covered);
    }

    m_cardPictures.refreshFonts();
    for (const CanvasNode *node : std::as_const(cards)) {
        const std::optional<int> hovered = m_hoveredNodeId == node->id ? m_hoveredColumnIndex : std::nullopt;
        m_cardPictures.draw(painter, *node, m_selectedNodeIds.contains(node->id), hovered, isDark, viewport.zoomLevel);
    }
    painter.restore();

    if (isRubberBanding())
        drawRubberBand(painter, isDark);
}

void CanvasView::drawGrid(QPainter &painter, bool isDark, const QRectF &visible, const QList<QRectF> &covered) const
{
    // The dots of the whole view are those from its low corner's grid line up to its far edges; a
    // partial paint draws the ones of them that reach into its part.
    const CanvasViewport &viewport = m_document.viewport;
    const double minX = -viewport.offset.x / viewport.zoomLevel;
    const double minY = -viewport.offset.y / viewport.zoomLevel;
    const double lastX = std::min(minX + width() / viewport.zoomLevel, visible.right() + gridDotRadius);
    const double lastY = std::min(minY + height() / viewport.zoomLevel, visible.bottom() + gridDotRadius);
    const double startX = std::max(std::floor(minX / gridSpacing), std::floor((visible.left() - gridDotRadius) / gridSpacing))
                          * gridSpacing;
    const double startY = std::max(std::floor(minY / gridSpacing), std::floor((visible.top() - gridDotRadius) / gridSpacing))
                          * gridSpacing;
    // A dot is hidden when it and two pixels round it lie under a covered rectangle.
    const double reach = gridDotRadius + 2 / viewport.zoomLevel;
    QList<QRectF> dots;
    dots.reserve(qsizetype(std::max(0.0, (lastX - startX) / gridSpacing + 1))
                 * qsizetype(std::max(0.0, (lastY - startY) / gridSpacing + 1)));
    std::vector<std::pair<double, double>> hidden; // of the current column, in y
    for (double x = startX; x <= lastX; x += gridSpacing) {
        hidden.clear();
        for (const QRectF &cover : covered)
            if (cover.left() <= x - reach && x + reach <= cover.right() && cover.top() + reach < cover.bottom() - reach)
                hidden.emplace_back(cover.top() + reach, cover.bottom() - reach);
        std::sort(hidden.begin(), hidden.end());
        size_t next = 0;
        for (double y = startY; y <= lastY; y += gridSpacing) {
            while (next < hidden.size() && hidden[next].second < y)
                ++next;
            bool isHidden = false;
            for (size_t h = next; h < hidden.size() && hidden[h].first <= y && !isHidden; ++h)
                isHidden = y <= hidden[h].second;
            if (!isHidden)
                dots.append(QRectF(x - gridDotRadius, y - gridDotRadius, 2 * gridDotRadius, 2 * gridDotRadius));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::color(NamedTint::canvasGridDot, isDark));
    painter.drawRects(dots.constData(), int(dots.size()));
    painter.restore();
}

void CanvasView::drawRubberBand(QPainter &painter, bool isDark) const
{
    const QPointF a = widgetPosition(m_rubberBandOrigin);
    const QPointF b = widgetPosition(m_rubberBandCurrent);
    const QRectF band = QRectF(a, b).normalized();
    const QColor accent = SystemColors::color(SystemColor::controlAccent, isDark);
    painter.setPen(QPen(SystemColors::withOpacity(accent, 0.5), 1));
    painter.setBrush(SystemColors::withOpacity(accent, 0.1));
    painter.drawRect(band);
}
