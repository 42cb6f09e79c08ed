/*
 * Builds the menu's rows once from the given commands, then places, paints and closes itself as a
 * popup window. The window is larger than the visible menu, because the shadow is painted inside
 * it; positions and margins count that extra space. Rows hold copies of the callbacks, and the
 * popup itself only reports that it closed.
 */
#include "ui/notebook/blocks/BlockMenuPopover.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/HoverableMenuItem.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A 9-point row holding a hairline 10 points inside its edges.
class MenuSeparator : public QWidget {
public:
    explicit MenuSeparator(QWidget *parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(SystemColors::current(SystemColor::separator, this), 1));
        const double y = height() / 2.0;
        painter.drawLine(QPointF(10, y), QPointF(width() - 10, y));
    }
};

} // namespace

BlockMenuPopover::BlockMenuPopover(Commands commands, QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Block Menu"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    const auto add = [&](const QString &title, bool enabled, std::function<void()> action,
                         std::optional<QColor> color = std::nullopt) {
        auto *row = new HoverableMenuItem(title, color, enabled, std::move(action), this);
        column->addWidget(row);
        m_rows.append(row);
    };
    add(tr("Add Above"), true, commands.onAddAbove);
    add(tr("Add Below"), true, commands.onAddBelow);
    add(tr("Move Up"), commands.canMoveUp, commands.onMoveUp);
    add(tr("Move Down"), commands.canMoveDown, commands.onMoveDown);
    column->addWidget(new MenuSeparator(this));
    add(tr("Duplicate"), true, commands.onDuplicate);
    add(commands.isHiddenInDashboard ? tr("Show in Dashboard") : tr("Hide from Dashboard"), true,
        commands.onToggleDashboardVisibility);
    column->addWidget(new MenuSeparator(this));
    // The red is resolved once, from the parent's appearance when the menu is built.
    add(tr("Delete Block"), true, commands.onDelete,
        SystemColors::color(SystemColor::systemRed, AppearanceService::isDarkFor(parent)));
    // The painted menu is menuWidth wide inside a 6-point shadow margin; rows keep 6 points from its edges.
    setFixedWidth(menuWidth + 2 * shadowMargin);
    // popUp reads width() and height() before the window is shown, so the size must be settled
    // here.
    adjustSize();
}

void BlockMenuPopover::popUp(QWidget *anchor)
{
    if (anchor) {
        const QPoint below = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
        // Right edges are aligned for the whole window, so the painted menu ends 6 to the left of
        // the anchor's right edge and starts 4 + 6 = 10 below it.
        QPoint origin(below.x() - width(), below.y() + 4);
        if (const QScreen *screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // The inner max keeps the upper bound from falling below the lower one on a screen
            // narrower than the menu, a case std::clamp does not allow.
            origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
            // With no room below, the menu goes above the anchor, with the same gap of 4.
            if (origin.y() + height() > area.bottom())
                origin.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
        }
        move(origin);
    }
    show();
    for (HoverableMenuItem *row : m_rows)
        if (row->isItemEnabled()) {
            row->setFocus(Qt::PopupFocusReason);
            break;
        }
}

void BlockMenuPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const QRectF plate = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // Four faint outlines, each 1 larger than the last and all moved down by 1, add up to a soft
    // shadow: next to the plate all four overlap, at the rim just one. The largest reaches 5 below
    // the plate, within the margin of 6, so raising the ring count needs a wider shadowMargin.
    for (int ring = 1; ring <= 4; ++ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.03));
        painter.drawRoundedRect(plate.adjusted(-ring, -ring + 1, ring, ring + 1), 10 + ring, 10 + ring);
    }
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), dark ? 1 : 0.5));
    painter.setBrush(SystemColors::color(SystemColor::windowBackground, dark));
    painter.drawRoundedRect(plate, 10, 10);
}

void BlockMenuPopover::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    // The arrows follow Qt's focus chain, as Tab does, and wrap at the ends. Separators take no
    // focus, so they are passed over.
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BlockMenuPopover::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Emptying the member before the call makes the report happen once, even if the callback
    // closes the popup again or a second close event comes. The local copy keeps the function
    // alive while it runs.
    if (auto closed = std::exchange(onClosed, nullptr))
        closed();
}
