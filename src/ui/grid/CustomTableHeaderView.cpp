/*
 * Draws the column headers of a grid, with an optional symbol, an elided title and a sort chevron,
 * and shows a tooltip while the mouse is over the symbol's place. Painting and width measuring
 * take their symbol, font and spacing from the same helpers and constants, so a column sized by
 * widthToFit has room for its title. Mouse moves go through updateHover, which asks tooltipAt what
 * lies under the pointer and remembers the hovered column, so that a tooltip is requested once per
 * column entered.
 */
#include "ui/grid/CustomTableHeaderView.h"

#include "ui/grid/GridColumnLayout.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/ColumnTypeSymbol.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TooltipCoordinator.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

CustomTableHeaderView::CustomTableHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("CustomTableHeaderView"));
    setFixedHeight(headerHeight);
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    // paintSection draws its own chevron from the cell's sort flags, so the built-in indicator
    // stays off.
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setMinimumSectionSize(10);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
}

namespace {

// Inside a section: the margin each side, the room kept for the sort chevron at the trailing end,
// the inset of the symbol and the gap after it.
constexpr qreal sectionMargin = 2;
// Reserved whether or not the column is sorted, so sorting does not move or shorten the title.
constexpr qreal chevronRoom = 20;
constexpr qreal symbolInset = 6;
constexpr qreal symbolGap = 4;

struct HeaderSymbol {
    QString name;
    qreal height = 0;
};

std::optional<HeaderSymbol> headerSymbol(const CustomTableHeaderCell &cell)
{
    // The foreign key symbol takes precedence over the one for the data type.
    if (cell.isForeignKey)
        return HeaderSymbol{QStringLiteral("link"), 12};
    if (cell.dataType) {
        const ColumnTypeSymbol symbol = columnTypeSymbolName(*cell.dataType);
        return HeaderSymbol{symbol.symbolName, symbol.height};
    }
    return std::nullopt;
}

// The symbol's width at its height in the header.
qreal symbolWidth(const QPixmap &icon, qreal height)
{
    // Pixel width and height scale alike with the device ratio, so the ratio cancels out: a pixmap
    // of 48 by 24 pixels at height 12 is 24 wide. A null pixmap takes no room.
    return icon.isNull() ? 0 : icon.width() * height / qMax(1, icon.height());
}

} // namespace

int CustomTableHeaderView::widthToFit(const CustomTableHeaderCell &cell)
{
    qreal symbolRoom = 0;
    if (const std::optional<HeaderSymbol> symbol = headerSymbol(cell)) {
        // Only the symbol's shape matters here, not its colour.
        const QPixmap icon =
            SymbolImage::pixmap(symbol->name, int(symbol->height), SystemColors::color(SystemColor::label, false), 1);
        if (!icon.isNull())
            symbolRoom = symbolWidth(icon, symbol->height) + symbolGap;
    }
    const QFontMetricsF metrics(GridColumnLayout::titleFont(QFont::Normal));
    // For a title 40.2 wide and a symbol 12 wide the sum is 4 + 20 + 6 + 16 + 40.2 = 86.2, rounded
    // up to 87. paintSection then leaves 87 - 24 - 16 - 6 = 41 for the title, which is enough to
    // avoid eliding.
    return int(std::ceil(2 * sectionMargin + chevronRoom + symbolInset + symbolRoom + metrics.horizontalAdvance(cell.title)));
}

QSize CustomTableHeaderView::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), headerHeight);
}

// Paints the section completely without calling the base class. The saved painter state has to be
// restored on each way out, including the early return for an empty title.
void CustomTableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const bool dark = AppearanceService::isDarkFor(this);
    painter->save();
    painter->fillRect(rect, SystemColors::color(SystemColor::controlBackground, dark));
    const QColor separator = SystemColors::color(SystemColor::separator, dark);
    painter->fillRect(QRectF(rect.right(), rect.top() + 6, 1, rect.height() - 12), separator);
    // QRect::bottom() is the last row inside the section, so in one 28 high starting at 0 this
    // line covers rows 26 and 27.
    painter->fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width() + 1, 2), separator);

    // A section without an entry gets a default cell, and its title then comes from the model.
    const CustomTableHeaderCell cell = cells.value(logicalIndex);
    const QString title = cell.title.isEmpty() && model()
                              ? model()->headerData(logicalIndex, Qt::Horizontal).toString()
                              : cell.title;
    if (title.isEmpty()) {
        painter->restore();
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap icon;
    qreal iconHeight = 0;
    if (const std::optional<HeaderSymbol> symbol = headerSymbol(cell)) {
        iconHeight = symbol->height;
        icon = SymbolImage::pixmap(symbol->name, int(symbol->height), SystemColors::color(SystemColor::tertiaryLabel, dark),
                                   ratio);
    }
    // In a section 100 wide starting at 0 this runs from 2 to 78. With a symbol 12 wide, the title
    // starts at 2 + 6 + 16 = 24 and has 54 left.
    const QRectF textRect = QRectF(rect).adjusted(sectionMargin, 0, -sectionMargin - chevronRoom, 0);
    qreal advance = 0;
    if (!icon.isNull()) {
        const qreal width = symbolWidth(icon, iconHeight);
        painter->drawPixmap(QRectF(textRect.left() + symbolInset, rect.center().y() - iconHeight / 2 + 0.5, width, iconHeight),
                            icon, QRectF(icon.rect()));
        advance = width + symbolGap;
    }
    const QFont font = GridColumnLayout::titleFont(QFont::Normal);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    // In a very narrow section the remaining width would be negative, hence the lower limit of 0.
    const QRectF titleRect(textRect.left() + symbolInset + advance, textRect.top(),
                           qMax<qreal>(0, textRect.width() - advance - symbolInset),
                           textRect.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(title, Qt::ElideRight, titleRect.width()));
    if (cell.isSorted) {
        const qreal size = rect.height() / 4.0;
        const QPixmap chevron =
            SymbolImage::pixmap(cell.isAscending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 11,
                                SystemColors::color(SystemColor::secondaryLabel, dark), ratio);
        // The chevron ends 8 before the trailing edge. In a section 100 wide and 28 high it is 7
        // wide and spans 85 to 92, clear of the title, which ends at 78.
        if (!chevron.isNull())
            painter->drawPixmap(QRectF(rect.right() + 1 - 8 - size, rect.center().y() - size / 2 + 0.5, size, size), chevron,
                                QRectF(chevron.rect()));
    }
    painter->restore();
}

// column receives the section under the point, or -1 outside the sections, even when no tooltip is
// returned.
std::optional<QString> CustomTableHeaderView::tooltipAt(const QPoint &point, int *column) const
{
    const int logical = logicalIndexAt(point);
    if (column)
        *column = logical;
    if (logical < 0 || logical >= count())
        return std::nullopt;
    const CustomTableHeaderCell cell = cells.value(logical);
    // An icon tooltip that is set but empty suppresses the tooltip; the data type is used only
    // when none is set.
    const std::optional<QString> text = cell.iconTooltip ? cell.iconTooltip : cell.dataType;
    if (!text || text->isEmpty())
        return std::nullopt;
    // The offset 8 equals sectionMargin + symbolInset, where the symbol starts, and has to follow
    // them. For a section at 100 the tooltip area covers x from 108 to 127, whatever the symbol's
    // real width.
    const int left = sectionViewportPosition(logical) + 8;
    if (point.x() < left || point.x() >= left + 20)
        return std::nullopt;
    return text;
}

void CustomTableHeaderView::updateHover(const QPoint &point)
{
    int column = -1;
    const std::optional<QString> text = tooltipAt(point, &column);
    if (!text) {
        // Hiding is requested only if a column was hovered, so moves over the rest of the header
        // post nothing.
        if (m_currentHoveredColumn >= 0)
            QTimer::singleShot(0, this, [this] {
                if (TooltipCoordinator *tooltips = TooltipCoordinator::of(this))
                    tooltips->hideTooltip();
            });
        m_currentHoveredColumn = -1;
        return;
    }
    if (m_currentHoveredColumn == column)
        return;
    m_currentHoveredColumn = column;
    // The offset 18 is the middle of the tooltip area, which spans 8 to 28 in the section; the y
    // value is the header's lower edge.
    const QPoint anchor(sectionViewportPosition(column) + 18, height());
    const QString shown = *text;
    // Text and anchor are captured by value because the call runs from the event loop, after this
    // method has returned. With this as context, the call is dropped if the header is destroyed
    // first.
    QTimer::singleShot(0, this, [this, shown, anchor] {
        if (TooltipCoordinator *tooltips = TooltipCoordinator::of(this))
            tooltips->showTooltip(shown, anchor, this);
    });
}

void CustomTableHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // The base class goes first, so that resizing and dragging of sections keep working.
    QHeaderView::mouseMoveEvent(event);
    updateHover(event->position().toPoint());
}

void CustomTableHeaderView::leaveEvent(QEvent *event)
{
    QHeaderView::leaveEvent(event);
    if (TooltipCoordinator *tooltips = TooltipCoordinator::of(this))
        tooltips->hideTooltip();
    // Without this reset, coming back to the same column would look like no change and show no
    // tooltip.
    m_currentHoveredColumn = -1;
}
