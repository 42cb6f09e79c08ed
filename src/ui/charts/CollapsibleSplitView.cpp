/*
 * A splitter whose divider can be hidden. The flag lives in the splitter, and the handles it
 * creates read it each time they paint.
 */
#include "ui/charts/CollapsibleSplitView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

namespace {

// A one-point line in the separator colour, or nothing while the divider is hidden.
class DividerHandle : public QSplitterHandle {
public:
    DividerHandle(Qt::Orientation orientation, CollapsibleSplitView *parent) : QSplitterHandle(orientation, parent) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The cast holds because the constructor takes only a CollapsibleSplitView as parent.
        const auto *split = static_cast<const CollapsibleSplitView *>(splitter());
        if (split->hideDivider())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
    }
};

} // namespace

CollapsibleSplitView::CollapsibleSplitView(QWidget *parent) : QSplitter(Qt::Horizontal, parent), m_shownThickness(1)
{
    setHandleWidth(m_shownThickness);
    // Dragging a handle cannot shrink a pane to nothing.
    setChildrenCollapsible(false);
}

void CollapsibleSplitView::setHideDivider(bool hide)
{
    if (m_hideDivider == hide)
        return;
    m_hideDivider = hide;
    setHandleWidth(dividerThickness());
    // The handles keep no copy of the flag, so they have to be repainted to show the change.
    for (int index = 0; index < count(); ++index)
        handle(index)->update();
}

QSplitterHandle *CollapsibleSplitView::createHandle()
{
    return new DividerHandle(orientation(), this);
}
