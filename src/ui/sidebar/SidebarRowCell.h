#pragma once

#include "ui/sidebar/TablesOutlineRow.h"

#include <QRect>
#include <QString>

#include <optional>

class QPainter;

// One drawn line of the tables outline: an icon, a title, an optional trailing detail and an
// optional trailing chevron, in one of four layouts (group header, trailing chevron, nested, plain).
struct SidebarRowCell {
    enum class Layout { groupHeader, trailingChevron, nested, plain };

    std::optional<QString> symbolName;
    QString title;
    std::optional<QString> detail;
    bool isMuted = false;
    bool isGroupHeader = false;
    bool isNested = false;
    bool showsTrailingDisclosure = false;
    bool showDisclosure = false;
    bool isExpanded = false;

    Layout layout() const;
    // The cell of a row: expandable is the outline's test for a table, expanded its state,
    // rowHovered whether the pointer is on this row, sidebarHovered whether it is on the sidebar.
    static SidebarRowCell forRow(const Row &row, bool expandable, bool expanded, bool rowHovered, bool sidebarHovered);

    // Where the parts go in a cell of this rectangle (empty rectangles for parts not laid out).
    struct Geometry {
        QRect icon;
        QRect title;
        QRect detail;
        QRect chevron;
    };
    Geometry geometry(const QRect &cell) const;
    void paint(QPainter &painter, const QRect &cell, bool dark, qreal devicePixelRatio) const;
};

