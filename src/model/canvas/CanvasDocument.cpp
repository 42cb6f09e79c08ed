/*
 * Edits a canvas document in place and converts it to and from JSON. The edits look up a node or
 * edge by id and change the first match. Writing and reading are built from mirrored pairs of
 * helpers for columns, nodes and edges, so a key changed in one must be changed in the other.
 * Readers pass along the path of keys and indexes leading to the current value, so that an error
 * can say where it arose. The first error thrown ends the reading, and no partly filled document
 * is returned.
 */
#include "model/canvas/CanvasDocument.h"

#include "model/UuidText.h"

#include <algorithm>
#include <limits>
#include <numeric>

using namespace json_coding;

void CanvasDocument::moveNode(const QUuid &id, const CanvasPoint &position)
{
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const CanvasNode &n) { return n.id == id; });
    if (node != nodes.end())
        node->position = position;
}

void CanvasDocument::bringToFront(const QUuid &id)
{
    // The non-const begin() detaches the list from any shared copy. Nothing below copies or
    // resizes it, so this iterator stays valid while nodes are renumbered by index.
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const CanvasNode &n) { return n.id == id; });
    if (node == nodes.end())
        return;
    // Starting at 0 means that a node raised among purely negative orders gets 1. The node itself
    // is counted too, so raising one that is already on top at 3 moves it to 4.
    qint64 top = 0;
    for (const CanvasNode &other : nodes)
        top = std::max(top, other.zIndex);
    // Without this step top + 1 would overflow a signed integer. With orders {max, 5, 5} the
    // drawing order is the indexes 1, 2, 0, which get 0, 1, 2; top becomes 2 and the raised node
    // gets 3.
    if (top == std::numeric_limits<qint64>::max()) {
        QList<qsizetype> drawingOrder(nodes.size());
        std::iota(drawingOrder.begin(), drawingOrder.end(), 0);
        // The sort must be stable because equal orders are drawn in list order; otherwise
        // renumbering could swap cards that overlap.
        std::stable_sort(drawingOrder.begin(), drawingOrder.end(),
                         [this](qsizetype a, qsizetype b) { return nodes[a].zIndex < nodes[b].zIndex; });
        for (qsizetype place = 0; place < drawingOrder.size(); ++place)
            nodes[drawingOrder[place]].zIndex = place;
        top = nodes.size() - 1;
    }
    node->zIndex = top + 1;
}

void CanvasDocument::setEdgeMidXOffset(const QUuid &id, double offset)
{
    const auto edge = std::find_if(edges.begin(), edges.end(), [&](const CanvasEdge &e) { return e.id == id; });
    if (edge != edges.end())
        edge->midXOffset = offset;
}

namespace {

// Points and sizes are stored as two-element arrays without names, so the order of the arguments
// is the format: x before y, width before height, as readPair expects.
Json pair(double first, double second)
{
    return Json::array({first, second});
}

// Present and not null, or none.
const Json *optionalKey(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A key that is present but null is refused here with its own path, while a missing key is left to
// requireKey. The result refers into object, so object must outlive it.
const Json &required(const Json &object, const char *key, const QStringList &path)
{
    const Json &value = requireKey(object, QString::fromLatin1(key), path);
    if (value.is_null())
        throwTypeMismatch(QStringLiteral("a value"), value, appended(path, QString::fromLatin1(key)));
    return value;
}

QString readText(const Json &object, const char *key, const QStringList &path)
{
    return decodeString(required(object, key, path), appended(path, QString::fromLatin1(key)));
}

std::optional<QString> readOptionalText(const Json &object, const char *key, const QStringList &path)
{
    return decodeOptionalString(object, QString::fromLatin1(key), path);
}

// The text is decoded first and parsed second, so a value of the wrong type and a string that is
// no UUID give different errors, both at the key's path.
QUuid readUuid(const Json &object, const char *key, const QStringList &path)
{
    const QStringList at = appended(path, QString::fromLatin1(key));
    const auto uuid = parseCodedUuid(decodeString(required(object, key, path), at));
    if (!uuid)
        throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."), at);
    return *uuid;
}

// A point or a size: an array whose first two elements are numbers.
std::pair<double, double> readPair(const Json &object, const char *key, const QStringList &path)
{
    const QStringList at = appended(path, QString::fromLatin1(key));
    const Json &array = required(object, key, path);
    if (!array.is_array())
        throwTypeMismatch(QStringLiteral("Array<Any>"), array, at);
    // Elements after the second are ignored: [1,2,3] reads as 1 and 2, while [1] throws with the
    // path of the array itself.
    if (array.size() < 2)
        throw DecodingError(DecodingError::Kind::valueNotFound, QStringLiteral("Unkeyed container is at end."), at);
    return {decodeDouble(array[0], appended(at, QStringLiteral("Index 0"))),
            decodeDouble(array[1], appended(at, QStringLiteral("Index 1")))};
}

// Keeps the array's order, which matters for nodes with equal zIndex and for the columns on a
// card. One bad element fails the whole list; its path reads like nodes, Index 1, position, Index
// 0. An empty array gives an empty list, but a missing or null one throws.
template <typename T, typename Read>
QList<T> readList(const Json &object, const char *key, const QStringList &path, Read read)
{
    const QStringList at = appended(path, QString::fromLatin1(key));
    const Json &array = required(object, key, path);
    if (!array.is_array())
        throwTypeMismatch(QStringLiteral("Array<Any>"), array, at);
    QList<T> list;
    for (size_t i = 0; i < array.size(); ++i)
        list.append(read(array[i], appended(at, QStringLiteral("Index %1").arg(i))));
    return list;
}

// The one case key of an enumeration object; other keys are ignored.
const Json &caseValue(const Json &json, const char *caseName, const QStringList &path)
{
    requireObject(json, path);
    const auto found = json.find(caseName);
    if (found == json.end())
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Invalid number of keys found, expected one."), path);
    // The case's content must be an object even when it carries nothing, as in {"foreignKey": {}}.
    requireObject(*found, appended(path, QString::fromLatin1(caseName)));
    return *found;
}

Json columnToJson(const ERDColumnInfo &column)
{
    Json json = Json::object();
    json["name"] = toStd(column.name);
    json["dataType"] = toStd(column.dataType);
    json["isPrimaryKey"] = column.isPrimaryKey;
    json["isForeignKey"] = column.isForeignKey;
    json["isNullable"] = column.isNullable;
    // Absent optionals are left out rather than written as null. The reader treats a missing key
    // and a null alike, so both come back as absent.
    if (const auto &target = column.foreignKeyTarget) {
        Json reference = Json::object();
        if (target->schema)
            reference["schema"] = toStd(*target->schema);
        reference["table"] = toStd(target->table);
        reference["column"] = toStd(target->column);
        json["foreignKeyTarget"] = reference;
    }
    return json;
}

ERDColumnInfo columnFromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    ERDColumnInfo column;
    column.name = readText(json, "name", path);
    column.dataType = readText(json, "dataType", path);
    column.isPrimaryKey = decodeBool(required(json, "isPrimaryKey", path), appended(path, QStringLiteral("isPrimaryKey")));
    column.isForeignKey = decodeBool(required(json, "isForeignKey", path), appended(path, QStringLiteral("isForeignKey")));
    column.isNullable = decodeBool(required(json, "isNullable", path), appended(path, QStringLiteral("isNullable")));
    // The target is optional, but once present it must name a table and a column; only its schema
    // may be missing. It is read independently of isForeignKey, and the two are not compared.
    if (const Json *reference = optionalKey(json, "foreignKeyTarget")) {
        const QStringList at = appended(path, QStringLiteral("foreignKeyTarget"));
        requireObject(*reference, at);
        column.foreignKeyTarget =
            ForeignKeyRef{readOptionalText(*reference, "schema", at), readText(*reference, "table", at),
                          readText(*reference, "column", at)};
    }
    return column;
}

Json nodeToJson(const CanvasNode &node)
{
    // NodeKind has a single alternative, so the pointer is not null here. A second kind of node
    // would need a branch at this point and another in nodeFromJson.
    const ERDTableData &table = *node.kind.erdTableData();
    Json tableJson = Json::object();
    if (table.schemaName)
        tableJson["schemaName"] = toStd(*table.schemaName);
    tableJson["tableName"] = toStd(table.tableName);
    Json columns = Json::array();
    for (const ERDColumnInfo &column : table.columns)
        columns.push_back(columnToJson(column));
    tableJson["columns"] = columns;

    Json json = Json::object();
    json["id"] = toStd(upperCaseUuidText(node.id));
    json["position"] = pair(node.position.x, node.position.y);
    json["size"] = pair(node.size.width, node.size.height);
    // The kind is an object keyed by its case name, with the content under "_0": {"erdTable":
    // {"_0": {"tableName": ...}}}. nodeFromJson unwraps the same two levels.
    json["kind"] = Json{{"erdTable", Json{{"_0", tableJson}}}};
    json["zIndex"] = node.zIndex;
    return json;
}

CanvasNode nodeFromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    CanvasNode node;
    node.id = readUuid(json, "id", path);
    const auto [x, y] = readPair(json, "position", path);
    node.position = {x, y};
    const auto [width, height] = readPair(json, "size", path);
    node.size = {width, height};
    // The paths are extended by hand alongside each unwrapping, so an error in a table's name is
    // reported at kind, erdTable, _0, tableName below the node.
    const QStringList kindPath = appended(path, QStringLiteral("kind"));
    const Json &table = caseValue(required(json, "kind", path), "erdTable", kindPath);
    const QStringList tablePath = appended(appended(kindPath, QStringLiteral("erdTable")), QStringLiteral("_0"));
    const Json &tableJson = required(table, "_0", appended(kindPath, QStringLiteral("erdTable")));
    requireObject(tableJson, tablePath);
    ERDTableData data;
    data.schemaName = readOptionalText(tableJson, "schemaName", tablePath);
    data.tableName = readText(tableJson, "tableName", tablePath);
    data.columns = readList<ERDColumnInfo>(tableJson, "columns", tablePath, columnFromJson);
    node.kind = NodeKind::erdTable(std::move(data));
    node.zIndex = decodeInt64(required(json, "zIndex", path), appended(path, QStringLiteral("zIndex")));
    return node;
}

Json edgeToJson(const CanvasEdge &edge)
{
    Json json = Json::object();
    json["id"] = toStd(upperCaseUuidText(edge.id));
    json["sourceNodeId"] = toStd(upperCaseUuidText(edge.sourceNodeId));
    json["sourcePort"] = toStd(edge.sourcePort);
    json["targetNodeId"] = toStd(upperCaseUuidText(edge.targetNodeId));
    json["targetPort"] = toStd(edge.targetPort);
    // Written as a constant because EdgeKind has one value; edge.kind is not consulted. A new kind
    // has to be handled here and in edgeFromJson.
    json["kind"] = Json{{"foreignKey", Json::object()}};
    if (edge.label)
        json["label"] = toStd(*edge.label);
    json["midXOffset"] = edge.midXOffset;
    return json;
}

CanvasEdge edgeFromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    CanvasEdge edge;
    edge.id = readUuid(json, "id", path);
    // The ids are only parsed, not looked up among the document's nodes, so an edge can be read
    // whose node is not in the list.
    edge.sourceNodeId = readUuid(json, "sourceNodeId", path);
    edge.sourcePort = readText(json, "sourcePort", path);
    edge.targetNodeId = readUuid(json, "targetNodeId", path);
    edge.targetPort = readText(json, "targetPort", path);
    // Called for its check alone: it throws unless the foreignKey case is there. The result is
    // dropped because the edge already has that kind by default.
    caseValue(required(json, "kind", path), "foreignKey", appended(path, QStringLiteral("kind")));
    edge.label = readOptionalText(json, "label", path);
    edge.midXOffset = decodeDouble(required(json, "midXOffset", path), appended(path, QStringLiteral("midXOffset")));
    return edge;
}

} // namespace

Json CanvasDocument::toJson() const
{
    // List order is kept as it stands, not sorted by zIndex, since it decides which of two nodes
    // with equal zIndex is drawn first.
    Json nodesJson = Json::array();
    for (const CanvasNode &node : nodes)
        nodesJson.push_back(nodeToJson(node));
    Json edgesJson = Json::array();
    for (const CanvasEdge &edge : edges)
        edgesJson.push_back(edgeToJson(edge));
    Json viewportJson = Json::object();
    viewportJson["offset"] = pair(viewport.offset.x, viewport.offset.y);
    viewportJson["zoomLevel"] = viewport.zoomLevel;
    Json json = Json::object();
    json["nodes"] = nodesJson;
    json["edges"] = edgesJson;
    json["viewport"] = viewportJson;
    return json;
}

CanvasDocument CanvasDocument::fromJson(const Json &json)
{
    // The empty path stands for the document's root. All three keys must be present, and keys that
    // are not asked for are ignored.
    requireObject(json, {});
    CanvasDocument document;
    document.nodes = readList<CanvasNode>(json, "nodes", {}, nodeFromJson);
    document.edges = readList<CanvasEdge>(json, "edges", {}, edgeFromJson);
    const QStringList viewportPath{QStringLiteral("viewport")};
    const Json &viewport = required(json, "viewport", {});
    requireObject(viewport, viewportPath);
    const auto [x, y] = readPair(viewport, "offset", viewportPath);
    document.viewport.offset = {x, y};
    document.viewport.zoomLevel =
        decodeDouble(required(viewport, "zoomLevel", viewportPath), appended(viewportPath, QStringLiteral("zoomLevel")));
    return document;
}
