/*
 * Holds the state of one dragged block and scrolls an area by timer while the pointer is near its
 * top or bottom edge. beginDrag fills the snapshot, updateDrag moves it and endDrag clears it,
 * with changed emitted when the snapshot changes. updateAutoScroll is a separate call that takes
 * viewport coordinates; it runs a timer that repeats performAutoScrollStep until the pointer
 * leaves the edge zones, the area is destroyed or the drag ends. The division previews and the
 * paint methods are static and work from their arguments alone.
 */
#include "ui/notebook/BlockDragController.h"

#include "ui/notebook/NotebookBlockKindFacts.h"
#include "model/notebook/NotebookBlock.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

BlockDragController::BlockDragController(QObject *parent) : QObject(parent) {}

BlockDragController::~BlockDragController() = default;

bool BlockDragController::isAutoScrolling() const { return m_autoScrollTimer && m_autoScrollTimer->isActive(); }

QString BlockDragController::symbolFor(NotebookBlockKind kind)
{
    return QString::fromLatin1(notebookBlockKindFacts(kind).dragSymbol);
}

QString BlockDragController::fallbackTitle(NotebookBlockKind kind)
{
    return notebookBlockKindFacts(kind).titleText();
}

QString BlockDragController::untitledTitle(NotebookBlockKind kind)
{
    return notebookBlockKindFacts(kind).untitledTitle();
}

void BlockDragController::beginDrag(int sourceIndex, const NotebookBlock &block, QPointF pointer,
                                    std::optional<QRectF> sourceFrame)
{
    m_dragging = true;
    m_sourceIndex = sourceIndex;
    m_snapshotSymbol = symbolFor(block.blockType());
    // The title is copied at the start, so a rename during the drag doesn't reach the snapshot.
    m_snapshotTitle = block.title().isEmpty() ? fallbackTitle(block.blockType()) : block.title();
    if (sourceFrame) {
        m_snapshotRect = *sourceFrame;
        // Keeps the grabbed spot under the pointer: pointer (50, 40) on a frame at (20, 30) gives
        // the offset (30, 10), which updateDrag subtracts again.
        m_dragOffset = pointer - sourceFrame->topLeft();
    } else {
        m_snapshotRect = QRectF(pointer.x() + 4, pointer.y() - compactSnapshotHeight / 2, compactSnapshotWidth,
                                compactSnapshotHeight);
        // Must match the corner set above, pointer + (4, -18). Subtracting (-4, 18) from the
        // pointer gives that same corner, so the pill doesn't jump on the first move.
        m_dragOffset = QPointF(-4, compactSnapshotHeight / 2);
    }
    m_lastDragPoint = pointer;
    emit changed();
}

void BlockDragController::updateDrag(QPointF pointer)
{
    if (!m_snapshotRect)
        return;
    m_lastDragPoint = pointer;
    m_snapshotRect->moveTopLeft(pointer - m_dragOffset);
    emit changed();
}

double BlockDragController::autoScrollDeltaFor(double distanceFromTop, double height)
{
    // The speed grows with the depth in the zone: 45 below the top gives -36 * 45 / 90 = -18. It
    // isn't capped at 36, as a pointer 90 above the viewport gives -72.
    if (distanceFromTop < autoScrollEdge)
        return -autoScrollTopSpeed * (autoScrollEdge - distanceFromTop) / autoScrollEdge;
    // For a height of 600 the lower zone starts at 510, so a pointer at 555 gives 18.
    if (distanceFromTop > height - autoScrollEdge)
        return autoScrollTopSpeed * (distanceFromTop - (height - autoScrollEdge)) / autoScrollEdge;
    return 0;
}

void BlockDragController::updateAutoScroll(QAbstractScrollArea *scrollArea, QPointF pointerInViewport,
                                           std::function<void()> onTick)
{
    const double height = scrollArea ? scrollArea->viewport()->height() : 0;
    const double delta = scrollArea ? autoScrollDeltaFor(pointerInViewport.y(), height) : 0;
    // Half a point or less counts as no scrolling, which is the innermost 1.25 points of a zone. A
    // null scroll area also ends up here with a delta of 0.
    if (std::abs(delta) <= 0.5) {
        stopAutoScroll();
        return;
    }
    // Retargeting replaces the area, speed and callback but keeps the remainder, so frequent
    // pointer moves don't lose the fraction gathered so far.
    m_autoScrollArea = scrollArea;
    m_autoScrollDelta = delta;
    m_autoScrollOnTick = std::move(onTick);
    if (!m_autoScrollTimer) {
        m_autoScrollTimer = new QTimer(this);
        m_autoScrollTimer->setInterval(autoScrollIntervalMs);
        connect(m_autoScrollTimer, &QTimer::timeout, this, &BlockDragController::performAutoScrollStep);
    }
    // Starting a running timer would begin its interval anew, and quick pointer moves could then
    // keep putting off the next step.
    if (!m_autoScrollTimer->isActive())
        m_autoScrollTimer->start();
}

void BlockDragController::performAutoScrollStep()
{
    // The QPointer turns null when the area is destroyed, which can happen between two ticks.
    if (!m_autoScrollArea) {
        stopAutoScroll();
        return;
    }
    QScrollBar *bar = m_autoScrollArea->verticalScrollBar();
    m_autoScrollRemainder += m_autoScrollDelta;
    // The cast cuts toward zero, so both directions behave alike: with a delta of -0.8 the first
    // step moves 0, the second reaches -1.6, moves -1 and carries -0.6.
    const int whole = static_cast<int>(m_autoScrollRemainder);
    m_autoScrollRemainder -= whole;
    // The bar keeps the offset between 0 and the end of the document.
    bar->setValue(std::clamp(bar->value() + whole, bar->minimum(), bar->maximum()));
    if (m_autoScrollOnTick)
        m_autoScrollOnTick();
}

void BlockDragController::stopAutoScroll()
{
    if (m_autoScrollTimer)
        m_autoScrollTimer->stop();
    m_autoScrollArea.clear();
    m_autoScrollOnTick = nullptr;
    m_autoScrollDelta = 0;
    m_autoScrollRemainder = 0;
}

void BlockDragController::endDrag()
{
    stopAutoScroll();
    // Read before the reset, so that ending a drag twice, or without one, emits nothing.
    const bool wasShowing = m_snapshotRect.has_value();
    m_snapshotRect.reset();
    m_dragging = false;
    m_sourceIndex.reset();
    m_lastDragPoint = QPointF();
    if (wasShowing)
        emit changed();
}

std::vector<BlockDragController::DivisionPreview>
BlockDragController::divisionPreviews(const std::vector<DivisionColumn> &columns, const QRectF &row, double dx,
                                      double dy)
{
    double sum = 0;
    for (const DivisionColumn &column : columns)
        sum += column.fraction;
    // Three columns of 0.5 sum to 1.5 and are scaled to a third each. A sum below 1 is kept, which
    // leaves the rest of the row free on the right.
    const double scale = sum > 1 ? 1 / sum : 1;
    const double strip = 12;
    const double shared = row.width() - strip * static_cast<double>(columns.size());
    std::vector<DivisionPreview> previews;
    double x = row.left();
    for (const DivisionColumn &column : columns) {
        // The strips are taken off the row before it is shared out: 624 wide with two columns of
        // 0.5 leaves 600, so each gets 300 + 12 = 312. The inset by dx and dy shrinks the drawn
        // rectangle but not the step to the next column.
        const double width = shared * column.fraction * scale + strip;
        previews.push_back({QRectF(x, row.top(), width, row.height()).adjusted(dx, dy, -dx, -dy),
                            column.isInsertionTarget});
        x += width;
    }
    return previews;
}

void BlockDragController::paintDivisionPreviews(QPainter &painter, const std::vector<DivisionPreview> &previews,
                                                const QColor &accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DivisionPreview &preview : previews) {
        QPen pen(SystemColors::withOpacity(accent, preview.isInsertionTarget ? 0.3 : 0.15), 1.5);
        // Qt counts dash lengths in pen widths, so dividing by 1.5 gives dashes of 4 points and
        // gaps of 3.
        pen.setDashPattern({4 / 1.5, 3 / 1.5});
        painter.setPen(pen);
        painter.setBrush(preview.isInsertionTarget ? QBrush(SystemColors::withOpacity(accent, 0.04)) : Qt::NoBrush);
        painter.drawRoundedRect(preview.rect, 10, 10);
    }
    painter.restore();
}

void BlockDragController::paintDragSnapshot(QPainter &painter, const QRectF &rect, const QString &title,
                                            const QString &symbol, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow in a few widening rings stands in for the blurred one.
    for (int ring = 1; ring <= 3; ++ring) {
        QColor shadow = SystemColors::color(NamedTint::black, dark);
        // The rings are filled and overlap: three layers lie next to the pill and one at the
        // outermost edge, which makes the shadow fade outward.
        shadow.setAlphaF(0.2f / 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(rect.translated(0, 1).adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
    }
    const QColor background = dark ? SystemColors::color(SystemColor::windowBackground, true)
                                   : SystemColors::color(NamedTint::white, false);
    painter.setBrush(SystemColors::withOpacity(background, 0.95));
    painter.drawRoundedRect(rect, 8, 8);
    const QColor label = SystemColors::color(SystemColor::label, dark);
    if (SymbolImage::exists(symbol)) {
        const QRectF icon(rect.left() + 10, rect.top() + (rect.height() - 16) / 2, 16, 16);
        painter.drawPixmap(icon.toRect(), SymbolImage::pixmap(symbol, 16, label, painter.device()->devicePixelRatioF()));
    }
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(label);
    // The text starts after a 10 margin, the 16 icon and a gap of 6, and ends 12 before the right
    // edge. It keeps this place when the symbol doesn't exist.
    const QRectF text(rect.left() + 32, rect.top() + (rect.height() - 16) / 2, rect.width() - 44, 16);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(title, Qt::ElideRight, text.width()));
    painter.restore();
}
