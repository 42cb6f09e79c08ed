#pragma once

#include "model/canvas/CanvasDocument.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

class ConnectionInstance;

// Builds a fresh entity-relationship document for one schema of an open connection: a card per
// table with its columns and key flags (a MongoDB collection's fields from its sampled documents), an edge per foreign-key column whose referenced table is
// in the document, and the cards laid out in layers. Stateless; every call makes new ids.
class ERDSchemaReader {
public:
    using Adjacency = QHash<QUuid, QSet<QUuid>>;

    static constexpr double cardWidth = 280;
    static constexpr double rowHeight = 28;
    static constexpr double cardChrome = 48 + 8; // header and bottom padding

    // No schema lists the whole database (engines without schemas). Fails with the database
    // service's or the driver's DatabaseError unchanged, or with "No active database connection"
    // when the connection is closed during the reads.
    static QCoro::Task<CanvasDocument> generateDocument(ConnectionInstance *instance, std::optional<QString> schema);

    // Layered layout: every node gets a layer (columns left to right, referenced tables
    // further right), four barycenter sweeps order each column, and each column is centred
    // against the tallest. Only positions change. Ties follow ascending node order.
    static void layoutNodes(QList<CanvasNode> &nodes, const Adjacency &outgoing, const Adjacency &incoming);
    // The layer of every node, by its index in nodes.
    static QList<int> assignLayers(const QList<CanvasNode> &nodes, const Adjacency &outgoing, const Adjacency &incoming);
    // layers[L] holds the node indices of column L from bottom to top; an empty list is an empty column.
    static void placeLayers(QList<CanvasNode> &nodes, const QList<QList<int>> &layers);

    static constexpr double margin = 120;
    static constexpr double columnPitch = 380;
    static constexpr double verticalGap = 50;
};
