/*
 * Paints a workspace row by hand: background, icon, title with tag, subtitle, then the kind and
 * date columns. Items, states and the reference time come straight from the WorkspaceListModel,
 * not through the index's roles, and WorkspaceColumns::layout places the columns. The row number
 * is applied to that model as it is, so the view has to show the model itself, with no reordering
 * proxy between them.
 */
#include "ui/home/WorkspaceRowDelegate.h"

#include "model/Connection.h"
#include "ui/home/RelativeTimeText.h"
#include "ui/home/WorkspaceBadges.h"
#include "ui/home/WorkspaceListModel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>

// Works from the right edge inwards: the kind and date columns have fixed widths, and the name
// column gets whatever remains between left and kindLeft.
WorkspaceColumns WorkspaceColumns::layout(qreal left, qreal right)
{
    WorkspaceColumns columns;
    columns.createdLeft = right - dateWidth;
    columns.lastOpenedLeft = columns.createdLeft - spacing - dateWidth;
    columns.kindLeft = columns.lastOpenedLeft - spacing - kindWidth;
    columns.nameLeft = left;
    return columns;
}

// The model is only pointed to, not owned, and has to live as long as rows are painted.
WorkspaceRowDelegate::WorkspaceRowDelegate(const WorkspaceListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QSize WorkspaceRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void WorkspaceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    const WorkspaceItem &item = m_model->item(index.row());
    const bool dark = AppearanceService::isDarkFor(option.widget);
    const bool stopped = m_model->isStopped(item);
    const bool backed = m_model->isContainerBacked(item);
    // Half the gap is cut from the top and half from the bottom, so neighbouring backgrounds stand
    // a full rowGap apart while the item's own rectangle keeps its height.
    const QRectF row = QRectF(option.rect).adjusted(0, rowGap / 2.0, 0, -rowGap / 2.0);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The current row is marked only while the view has the focus; without a view as the widget,
    // no row counts as current.
    const bool current = view && view->hasFocus() && view->currentIndex() == index;
    if (hovered || current) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), 0.35));
        painter->drawRoundedRect(row, 12, 12);
    }
    if (current) {
        // The pen is 1.5 wide and centred on its path, so an inset of 0.75 keeps the ring's outer
        // edge on the edge of the filled background.
        painter->setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }

    const qreal left = row.left() + WorkspaceColumns::inset;
    const qreal right = row.right() - WorkspaceColumns::inset;
    const WorkspaceColumns columns = WorkspaceColumns::layout(left, right);
    const QPointF iconAt(left, row.center().y() - WorkspaceIcons::side / 2.0);
    // Drawn before the opacity is lowered for the texts; a stopped connection's icon is told its
    // state through the argument instead.
    if (item.isConnection())
        WorkspaceIcons::paintDatabaseType(*painter, iconAt, item.connectionRecord()->databaseType(), stopped);
    else
        WorkspaceIcons::paintNotebook(*painter, iconAt);

    const qreal textOpacity = stopped ? 0.6 : 1.0;
    const QColor label = SystemColors::color(SystemColor::label, dark);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    const QFont titleFont = ViewStyle::font(TextStyle::body);
    const QFont subtitleFont = ViewStyle::font(TextStyle::caption);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const std::optional<QString> subtitle = item.subtitle();
    const bool hasSubtitle = subtitle && !subtitle->isEmpty();
    // Title and subtitle are centred as one block. With heights of 16 and 13 the block is 16 + 2 +
    // 13 = 31 and starts 15.5 above the row's centre; without a subtitle the title alone is
    // centred.
    const qreal blockHeight = titleMetrics.height() + (hasSubtitle ? 2 + subtitleMetrics.height() : 0);
    const qreal textLeft = left + WorkspaceIcons::side + 12;
    const qreal nameRight = columns.kindLeft - WorkspaceColumns::spacing;
    qreal y = row.center().y() - blockHeight / 2;

    // Stays in force for the tag, the subtitle and the columns, until restore().
    painter->setOpacity(textOpacity);
    const std::optional<WorkspaceTag> tag = WorkspaceTag::forItem(item, backed, stopped, dark);
    const qreal tagRoom = tag ? tag->size().width() + 6 : 0;
    painter->setFont(titleFont);
    painter->setPen(label);
    // The tag's width plus its gap of 6 is set aside before eliding: with 200 available and a tag
    // 40 wide, the title gets 154. In a narrow list the difference can fall below zero, so it is
    // held at 0.
    const QString title = titleMetrics.elidedText(item.title(), Qt::ElideRight, qMax<qreal>(0, nameRight - textLeft - tagRoom));
    // As wide as the elided text, not the column, so that the tag follows directly after the last
    // letter.
    const QRectF titleRect(textLeft, y, titleMetrics.horizontalAdvance(title), titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (tag)
        tag->paint(*painter, QPointF(titleRect.right() + 6, titleRect.center().y() - tag->size().height() / 2));
    y += titleMetrics.height() + 2;
    if (hasSubtitle) {
        painter->setFont(subtitleFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(textLeft, y, nameRight - textLeft, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(*subtitle, Qt::ElideRight, nameRight - textLeft));
    }

    // The subtitle may have left the caption font set, while the columns are elided with the
    // title's metrics; font and metrics must match for the texts to fit.
    painter->setFont(titleFont);
    painter->setPen(secondary);
    const auto column = [&](qreal x, qreal width, const QString &text) {
        painter->drawText(QRectF(x, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(text, Qt::ElideRight, width));
    };
    column(columns.kindLeft, WorkspaceColumns::kindWidth, m_model->kindColumnText(item));
    // Measured against the model's time rather than the clock, so the text agrees with the row's
    // tooltip and does not change between repaints.
    column(columns.lastOpenedLeft, WorkspaceColumns::dateWidth,
           RelativeTimeText::rowLastOpened(item.lastOpenedAt(), m_model->now()));
    column(columns.createdLeft, WorkspaceColumns::dateWidth, RelativeTimeText::createdDate(item.createdAt()));
    // The view paints its rows with the same painter, so a stopped row's opacity would otherwise
    // carry over to the next.
    painter->restore();
}
