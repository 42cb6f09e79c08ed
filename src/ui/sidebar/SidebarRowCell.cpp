/*
 * Describes a sidebar row as plain values and draws it without a widget of its own. forRow() fills
 * in the values, layout() picks one of four arrangements from the flags, geometry() computes the
 * rectangles for that arrangement, and paint() draws into them. A rectangle that an arrangement
 * does not use stays empty, and paint() has to skip that part.
 */
#include "ui/sidebar/SidebarRowCell.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int chevronSize = 12;
constexpr int chevronSymbolSize = 9;

QFont titleFont(bool groupHeader)
{
    return groupHeader ? ViewStyle::font(11, QFont::Medium) : ViewStyle::font(TextStyle::body);
}

QRect centredSquare(int x, const QRect &cell, int side)
{
    // QRect::center() rounds down, so even sides need the extra pixel. In a cell 28 high starting
    // at 0 the centre is 13, and a side of 18 starts at 13 - 9 + 1 = 5, leaving 5 pixels above and
    // below.
    return QRect(x, cell.center().y() - side / 2 + (side % 2 == 0 ? 1 : 0), side, side);
}
} // namespace

SidebarRowCell::Layout SidebarRowCell::layout() const
{
    // The order is the precedence: a cell with several flags set takes the first match.
    if (isGroupHeader)
        return Layout::groupHeader;
    if (showsTrailingDisclosure)
        return Layout::trailingChevron;
    if (isNested)
        return Layout::nested;
    return Layout::plain;
}

SidebarRowCell SidebarRowCell::forRow(const Row &row, bool expandable, bool expanded, bool rowHovered,
                                      bool sidebarHovered)
{
    SidebarRowCell cell;
    switch (row.kind()) {
    case Row::Kind::table:
        cell.symbolName = row.type() == QLatin1String("view") ? QStringLiteral("eye.fill") : QStringLiteral("table");
        cell.title = row.name();
        // This flag alone reserves the room for the chevron, whether or not it is drawn, so the
        // title does not shift when the pointer enters the row.
        cell.showsTrailingDisclosure = expandable;
        cell.isExpanded = expanded;
        // A collapsed table shows its chevron only under the pointer; an expanded one always.
        cell.showDisclosure = expanded || rowHovered;
        break;
    case Row::Kind::column: {
        const auto *column = row.as<Row::Column>();
        cell.symbolName = column->icon;
        cell.title = column->name;
        cell.detail = column->type;
        cell.isMuted = true;
        cell.isNested = true;
        break;
    }
    // Has no symbol, but the nested layout still keeps the icon slot, so the text lines up with
    // the column names.
    case Row::Kind::columnStatus:
        cell.title = row.as<Row::ColumnStatus>()->title;
        cell.isMuted = true;
        cell.isNested = true;
        break;
    case Row::Kind::function:
        cell.symbolName = row.type() == QLatin1String("procedure") ? QStringLiteral("gearshape") : QStringLiteral("f.cursive");
        cell.title = row.name();
        break;
    case Row::Kind::functionsGroup:
        cell.title = QObject::tr("Functions");
        cell.isMuted = true;
        cell.isGroupHeader = true;
        // Unlike a table, the group shows its chevron while the pointer is anywhere over the
        // sidebar, and being expanded does not keep it visible.
        cell.showDisclosure = sidebarHovered;
        cell.isExpanded = expanded;
        break;
    }
    return cell;
}

SidebarRowCell::Geometry SidebarRowCell::geometry(const QRect &cell) const
{
    Geometry g;
    const QFontMetrics titleMetrics(titleFont(isGroupHeader));
    const int titleHeight = titleMetrics.height();
    const auto titleRect = [&](int left, int right) {
        return QRect(left, cell.center().y() - titleHeight / 2 + 1, std::max(0, right - left), titleHeight);
    };
    // QRect::right() is the last pixel inside, so + 1 gives the outer edge. In a cell from 0, 200
    // wide, the chevron starts at 200 - 10 - 12 = 178 and a table title may run from 36 to 174.
    const QRect chevron = centredSquare(cell.right() + 1 - 10 - chevronSize, cell, chevronSize);
    switch (layout()) {
    case Layout::groupHeader:
        g.chevron = chevron;
        g.title = titleRect(cell.left() + 10, chevron.left() - 4);
        break;
    case Layout::trailingChevron:
        g.icon = centredSquare(cell.left() + 10, cell, 18);
        g.chevron = chevron;
        g.title = titleRect(g.icon.right() + 1 + 8, chevron.left() - 4);
        break;
    case Layout::nested: {
        g.icon = centredSquare(cell.left() + 28, cell, 14);
        const int titleLeft = g.icon.right() + 1 + 6;
        const int detailRight = cell.right() + 1 - 10;
        const QFontMetrics detailMetrics(ViewStyle::font(TextStyle::caption2));
        // The detail keeps its whole width while it fits; the title gives way first.
        const int detailWidth = detail ? std::min(detailMetrics.horizontalAdvance(*detail), std::max(0, detailRight - titleLeft - 6))
                                       : 0;
        g.detail = QRect(detailRight - detailWidth, cell.center().y() - detailMetrics.height() / 2 + 1, detailWidth,
                         detailMetrics.height());
        g.title = titleRect(titleLeft, g.detail.left() - 6);
        break;
    }
    case Layout::plain:
        g.icon = centredSquare(cell.left() + 10, cell, 18);
        g.title = titleRect(g.icon.right() + 1 + 8, cell.right() + 1 - 8);
        break;
    }
    return g;
}

void SidebarRowCell::paint(QPainter &painter, const QRect &cell, bool dark, qreal devicePixelRatio) const
{
    const Geometry g = geometry(cell);
    const QColor tertiary = SystemColors::color(SystemColor::tertiaryLabel, dark);
    // The group header layout sets no icon rectangle, so a symbol would be drawn in the wrong
    // place.
    if (symbolName && layout() != Layout::groupHeader) {
        const QColor tint = isMuted ? tertiary : SystemColors::color(SystemColor::secondaryLabel, dark);
        const QPixmap icon = SymbolImage::pixmap(*symbolName, 12, tint, devicePixelRatio);
        if (!icon.isNull()) {
            const QSizeF size = icon.deviceIndependentSize();
            painter.drawPixmap(QPointF(g.icon.center().x() + 0.5 - size.width() / 2, g.icon.center().y() + 0.5 - size.height() / 2),
                               icon);
        }
    }
    painter.setFont(titleFont(isGroupHeader));
    painter.setPen(SystemColors::color(isMuted ? SystemColor::secondaryLabel : SystemColor::label, dark));
    painter.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, g.title.width()));
    if (detail && !g.detail.isEmpty()) {
        painter.setFont(ViewStyle::font(TextStyle::caption2));
        painter.setPen(tertiary);
        // Elided in the middle, so both the start and the end of a long type stay readable.
        painter.drawText(g.detail, Qt::AlignRight | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(*detail, Qt::ElideMiddle, g.detail.width()));
    }
    // A table that cannot expand still has showDisclosure set under the pointer; its plain layout
    // leaves the chevron rectangle empty, which keeps the chevron from being drawn.
    if (showDisclosure && !g.chevron.isEmpty()) {
        const QPixmap chevron = SymbolImage::pixmap(isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                    chevronSymbolSize, tertiary, devicePixelRatio);
        const QSizeF size = chevron.deviceIndependentSize();
        painter.drawPixmap(QPointF(g.chevron.center().x() + 0.5 - size.width() / 2, g.chevron.center().y() + 0.5 - size.height() / 2),
                           chevron);
    }
}

