#pragma once

#include "model/JsonCoding.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// Canvas coordinates are exact doubles (QPointF and QSizeF compare fuzzily); the y axis points up.
struct CanvasPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CanvasPoint &) const = default;
};

struct CanvasSize {
    double width = 0;
    double height = 0;
    bool operator==(const CanvasSize &) const = default;
};

// The column a foreign-key column references.
struct ForeignKeyRef {
    std::optional<QString> schema;
    QString table;
    QString column;
    bool operator==(const ForeignKeyRef &) const = default;
};

struct ERDColumnInfo {
    QString name;
    QString dataType;
    bool isPrimaryKey = false;
    bool isForeignKey = false;
    bool isNullable = false;
    std::optional<ForeignKeyRef> foreignKeyTarget;
    bool operator==(const ERDColumnInfo &) const = default;
};

struct ERDTableData {
    std::optional<QString> schemaName;
    QString tableName;
    QList<ERDColumnInfo> columns; // in the order shown on the card
    bool operator==(const ERDTableData &) const = default;
};

// What a card shows; the one case is erdTable.
struct NodeKind {
    std::variant<ERDTableData> value;

    static NodeKind erdTable(ERDTableData data) { return {std::move(data)}; }
    const ERDTableData *erdTableData() const { return std::get_if<ERDTableData>(&value); }
    ERDTableData *erdTableData() { return std::get_if<ERDTableData>(&value); }
    bool operator==(const NodeKind &) const = default;
};

enum class EdgeKind { foreignKey };

struct CanvasNode {
    QUuid id;
    CanvasPoint position; // the card's corner with the smallest x and y
    CanvasSize size;
    NodeKind kind;
    qint64 zIndex = 0; // drawn in ascending order, equal values in list order
    bool operator==(const CanvasNode &) const = default;
};

struct CanvasEdge {
    QUuid id;
    QUuid sourceNodeId;
    QString sourcePort; // the referencing column's name
    QUuid targetNodeId;
    QString targetPort; // the referenced column's name
    EdgeKind kind = EdgeKind::foreignKey;
    std::optional<QString> label;
    double midXOffset = 0; // shift of the route's middle vertical segment
    bool operator==(const CanvasEdge &) const = default;
};

struct CanvasViewport {
    CanvasPoint offset;
    double zoomLevel = 1;
    bool operator==(const CanvasViewport &) const = default;
};

// The value the entity-relationship canvas shows: table cards, foreign-key edges and the
// viewport. A plain value; edits change it in place and ignore ids that name nothing.
struct CanvasDocument {
    QList<CanvasNode> nodes;
    QList<CanvasEdge> edges;
    CanvasViewport viewport;

    bool operator==(const CanvasDocument &) const = default;

    void moveNode(const QUuid &id, const CanvasPoint &position);
    // Lifts the node one step above the largest zIndex; when that is the largest 64-bit value,
    // the orders are first renumbered from 0 in drawing order, so nothing overflows.
    void bringToFront(const QUuid &id);
    void setEdgeMidXOffset(const QUuid &id, double offset);

    json_coding::Json toJson() const;
    // Throws DecodingError.
    static CanvasDocument fromJson(const json_coding::Json &json);
};
