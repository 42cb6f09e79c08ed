/*
 * Paints the rows of the column list and tracks which one the pointer is over. The list holds the
 * hovered row and the delegate reads it while painting, so a hover change is just a new number and
 * a repaint. Mouse moves set the row from the event; scrolling and model changes bring no such
 * event and go through syncHoverWithPointer, which starts from the pointer's global position.
 */
#include "ui/charts/FieldRowCell.h"

#include "model/HoverHighlight.h"
#include "model/SchemaTypes.h"
#include "model/notebook/AggregationFunction.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

// The first match wins, and the numeric test comes before the text searches. Those look for parts
// of the lower-cased type, so a TIMESTAMP column gets the calendar through "time"; what matches
// nothing counts as text.
QString chartColumnTypeSymbol(const DatabaseSchemaInfo &column)
{
    if (isNumericColumnType(column.dataType))
        return QStringLiteral("numbers.rectangle");
    const QString type = column.dataType.toLower();
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return QStringLiteral("calendar");
    if (type.contains(QLatin1String("bool")))
        return QStringLiteral("checkmark.circle");
    return QStringLiteral("textformat");
}

void FieldRowCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool dark = AppearanceService::isDarkFor(option.widget);
    // In any other kind of view the cast gives null and the row counts as not hovered.
    const auto *list = qobject_cast<const ChartColumnListView *>(option.widget);
    const bool hovered = list && list->hoveredRow() == index.row();
    // Leaves 2 between the plates of neighbouring rows.
    const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (const std::optional<HoverHighlight> hover = HoverHighlight::forHover(hovered, dark)) {
        QPainterPath plate;
        plate.addRoundedRect(row, 6, 6);
        painter->fillPath(plate, QColor(hover->red, hover->green, hover->blue, int(hover->opacity * 255)));
    }
    // QRect's centre rounds down: in a 30 high row starting at 0 it is 14, so the icon covers 7 to
    // 22 with 7 free above and below.
    const QRect icon(option.rect.left() + 4, option.rect.center().y() - 7, 16, 16);
    painter->setOpacity(0.7);
    painter->drawPixmap(icon, SymbolImage::pixmap(index.data(symbolRole).toString(), 12,
                                                  SystemColors::color(SystemColor::secondaryLabel, dark),
                                                  painter->device()->devicePixelRatioF()));
    // The text that follows would otherwise be dimmed like the icon.
    painter->setOpacity(1);

    QFont typeFont = option.font;
    typeFont.setPixelSize(11);
    const QFontMetrics typeMetrics(typeFont);
    const QString type = index.data(typeRole).toString().toLower();
    // The type is measured before the name, which gets the room left over. A text 40 wide takes 41
    // and one 80 wide is cut to 60.
    const int typeWidth = std::min(60, typeMetrics.horizontalAdvance(type) + 1);
    const QRect typeRect(option.rect.right() - 4 - typeWidth, option.rect.top(), typeWidth, option.rect.height());
    painter->setFont(typeFont);
    painter->setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter->drawText(typeRect, Qt::AlignRight | Qt::AlignVCenter, typeMetrics.elidedText(type, Qt::ElideRight, typeWidth));

    QFont nameFont = option.font;
    nameFont.setPixelSize(12);
    const QFontMetrics nameMetrics(nameFont);
    // QRect::right is the last column inside, hence the + 1: in a row starting at 0 the icon ends
    // at 19 and the name begins at 26.
    const int nameLeft = icon.right() + 1 + 6;
    const QRect nameRect(nameLeft, option.rect.top(), typeRect.left() - 4 - nameLeft, option.rect.height());
    painter->setFont(nameFont);
    painter->setPen(SystemColors::color(SystemColor::label, dark));
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
    painter->restore();
}

QSize FieldRowCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

ChartColumnListView::ChartColumnListView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new FieldRowCell(this));
    // Without tracking, move events come only while a mouse button is held.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChartColumnListView::syncHoverWithPointer);
}

void ChartColumnListView::setModel(QAbstractItemModel *model)
{
    // Has to come before the base call, after which the old model can no longer be reached here
    // and its resets would go on triggering the sync.
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &ChartColumnListView::syncHoverWithPointer);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ChartColumnListView::syncHoverWithPointer);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ChartColumnListView::syncHoverWithPointer);
    }
    syncHoverWithPointer();
}

void ChartColumnListView::syncHoverWithPointer()
{
    const QPoint pointer = viewport()->mapFromGlobal(m_pointerPosition());
    // Hidden or not under the pointer, the list has no hovered row. Over the empty space below the
    // last row indexAt gives an invalid index, whose row is -1 as well.
    const bool inside = isVisible() && viewport()->rect().contains(pointer);
    setHoveredRow(inside ? indexAt(pointer).row() : -1);
}

void ChartColumnListView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    setHoveredRow(indexAt(event->position().toPoint()).row());
}

void ChartColumnListView::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    setHoveredRow(-1);
}

void ChartColumnListView::setHoveredRow(int row)
{
    // Moves within one row come in great numbers and need no repaint.
    if (m_hoveredRow == row)
        return;
    m_hoveredRow = row;
    // Repaints everything visible, which covers both the row left and the row entered.
    viewport()->update();
}
