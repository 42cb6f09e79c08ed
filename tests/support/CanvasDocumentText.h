/*
 * Turns a canvas document's edges into strings that tests can compare, looking up both end nodes
 * by id.
 */
#pragma once

#include "support/QStringPrinting.h"

#include "model/canvas/CanvasDocument.h"

#include <QStringList>

// A document's foreign-key edges as "source.port -> target.port" by table name, sorted.
inline QStringList canvasEdgeTexts(const CanvasDocument &document)
{
    const auto name = [&](const QUuid &id) {
        for (const CanvasNode &node : document.nodes)
            if (node.id == id)
                return node.kind.erdTableData()->tableName;
        // Reached when no node has the id, so a dangling edge still shows up, as "?.port".
        return QStringLiteral("?");
    };
    QStringList texts;
    for (const CanvasEdge &edge : document.edges)
        texts << name(edge.sourceNodeId) + "." + edge.sourcePort + " -> " + name(edge.targetNodeId) + "." + edge.targetPort;
    texts.sort();
    return texts;
}
