/*
 * Keeps one indicator per insertion band of the layout and at most one open insert bar. Opening or
 * closing the bar changes the layout's bar index and then asks for a relayout, which is expected
 * to come back to place() for the new geometry. While a bar is open, an application-wide event
 * filter watches for what should close it.
 */
#include "ui/notebook/blocks/NotebookInsertBars.h"

#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

NotebookInsertBars::NotebookInsertBars(Surroundings surroundings, QObject *parent)
    : QObject(parent), m_surroundings(std::move(surroundings))
{
}

void NotebookInsertBars::place(bool dragging)
{
    NotebookGridLayout &layout = *m_surroundings.layout;
    QWidget *canvas = m_surroundings.canvas;
    const std::vector<NotebookInsertionBand> bands = layout.insertionBands();
    // Indicators are added and removed at the end of the list, so an indicator's position stays
    // equal to its gap. The tap handler below relies on this, as it captures the gap number once.
    while (m_indicators.size() > static_cast<qsizetype>(bands.size()))
        delete m_indicators.takeLast();
    // The indicators are children of the canvas and not of this object, so their handlers hold a
    // guarded pointer in case they outlive it.
    QPointer<NotebookInsertBars> self(this);
    while (m_indicators.size() < static_cast<qsizetype>(bands.size())) {
        auto *indicator = new BlockInsertionIndicatorView(canvas);
        const int gap = static_cast<int>(m_indicators.size());
        indicator->onPlusTapped = [self, gap](QRect) {
            if (self)
                self->open(gap);
        };
        indicator->show();
        m_indicators.push_back(indicator);
    }
    rename();
    for (size_t index = 0; index < bands.size(); ++index) {
        const NotebookInsertionBand &band = bands[index];
        BlockInsertionIndicatorView *indicator = m_indicators[static_cast<qsizetype>(index)];
        const bool opened = m_expandedGapIndex == band.gapIndex;
        const bool empty = band.bottom <= band.top;
        indicator->setVisible(!dragging && !opened && !empty);
        // An empty band keeps its old geometry, as its indicator is hidden anyway.
        if (!empty)
            indicator->setGeometry(QRectF(layout.sectionInsets.left(), band.top,
                                          canvas->width() - layout.sectionInsets.left() - layout.sectionInsets.right(),
                                          band.bottom - band.top)
                                       .toAlignedRect());
    }
    if (m_inlineBar) {
        // The bar stands in the middle of the room the layout made for it.
        if (const auto frame = layout.insertBarFrame()) {
            // In a room 77 high, a bar with a size hint of 46 keeps its 46 and starts 23 above the
            // middle. A lower room shrinks the bar.
            const int height = std::min(m_inlineBar->sizeHint().height(), static_cast<int>(frame->height()));
            m_inlineBar->setGeometry(QRectF(frame->left(), frame->center().y() - height / 2.0, frame->width(), height)
                                         .toAlignedRect());
        }
        // Indicators created after the bar would otherwise be stacked above it.
        m_inlineBar->raise();
    }
}

void NotebookInsertBars::rename()
{
    for (int gap = 0; gap < m_indicators.size(); ++gap)
        m_indicators[gap]->setAccessibleName(m_surroundings.nameOfGap(gap));
}

void NotebookInsertBars::open(int gapIndex)
{
    NotebookGridLayout &layout = *m_surroundings.layout;
    if (gapIndex < 0 || gapIndex >= static_cast<int>(layout.rows().size()))
        return;
    // Closing first lays out without the old bar, so the rows read next are those of the fresh
    // pass. Gaps without a row have already been turned away, leaving an open bar as it is.
    close(false);
    const int insertion = layout.rows()[static_cast<size_t>(gapIndex)].startIndex;
    m_expandedGapIndex = gapIndex;
    // Set before the relayout, since the layout pass reads it to make the bar's room.
    layout.insertBarBeforeRowIndex = gapIndex;
    QPointer<NotebookInsertBars> self(this);
    m_inlineBar = new NotebookActionBarView(
        [self](NotebookBlockKind kind, std::optional<int> index) {
            if (self)
                self->m_surroundings.insert(kind, index);
        },
        insertion, {}, m_surroundings.canvas);
    m_inlineBar->setAccessibleName(tr("Insert block"));
    m_inlineBar->installEventFilter(this);
    // Presses elsewhere go to other widgets, so the filter on the bar alone would not see them.
    qApp->installEventFilter(this);
    m_inlineBar->show();
    m_surroundings.relayout(true);
    if (!m_inlineBar->buttons().isEmpty())
        m_inlineBar->buttons().first()->setFocus(Qt::TabFocusReason);
}

void NotebookInsertBars::close(bool animated)
{
    // Nothing is open, so no layout pass is spent.
    if (!m_inlineBar && !m_expandedGapIndex)
        return;
    dropBar();
    m_surroundings.relayout(animated);
}

void NotebookInsertBars::dropBar()
{
    qApp->removeEventFilter(this);
    if (m_inlineBar) {
        m_inlineBar->hide();
        // Closing can start from an event still being delivered to the bar or one of its buttons,
        // so the bar is hidden now and deleted once control is back in the event loop.
        m_inlineBar->deleteLater();
        m_inlineBar = nullptr;
    }
    m_expandedGapIndex.reset();
    m_surroundings.layout->insertBarBeforeRowIndex.reset();
}

void NotebookInsertBars::hideIndicators()
{
    for (BlockInsertionIndicatorView *indicator : std::as_const(m_indicators))
        indicator->hide();
}

bool NotebookInsertBars::eventFilter(QObject *watched, QEvent *event)
{
    if (m_inlineBar) {
        // A press anywhere but on the open bar closes it; so does Escape in it.
        auto *target = qobject_cast<QWidget *>(watched);
        // Objects that are not widgets give a null target, and their events close nothing.
        const bool inBar = target && (target == m_inlineBar || m_inlineBar->isAncestorOf(target));
        if (event->type() == QEvent::MouseButtonPress && target && !inBar) {
            // The press is not consumed and still reaches the widget under it, while Escape stops
            // here.
            close(true);
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && inBar) {
            close(true);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
