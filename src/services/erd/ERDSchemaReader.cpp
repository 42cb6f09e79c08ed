#include "services/erd/ERDSchemaReader.h"

#include "model/DatabaseError.h"
#include "model/Connection.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/SampledCollectionSchema.h"

#include <QPointer>

#include <utility>

namespace {

struct TableEntry {
    QString name;
    std::optional<QString> schema;
};

ERDColumnInfo columnInfo(const DatabaseSchemaInfo &column)
{
    ERDColumnInfo info;
    info.name = column.columnName;
    info.dataType = column.dataType;
    info.isPrimaryKey = !column.primaryKeyConstraints().isEmpty();
    const QList<ConstraintInfo> foreignKeys = column.foreignKeyConstraints();
    info.isForeignKey = !foreignKeys.isEmpty();
    info.isNullable = column.isNullable == u"YES";
    if (!foreignKeys.isEmpty()) {
        const ConstraintInfo &first = foreignKeys.first();
        // A key over several columns points every one of them at the first referenced column.
        if (first.referencedTable && first.referencedColumns && !first.referencedColumns->isEmpty())
            info.foreignKeyTarget = ForeignKeyRef{first.referencedSchema, *first.referencedTable,
                                                  first.referencedColumns->first()};
    }
    return info;
}

CanvasNode tableNode(const TableEntry &entry, const DatabaseSchemaResult &schema)
{
    ERDTableData table;
    table.schemaName = entry.schema;
    table.tableName = entry.name;
    for (const DatabaseSchemaInfo &column : schema.columns)
        table.columns.append(columnInfo(column));
    CanvasNode node;
    node.id = QUuid::createUuid();
    node.size = {ERDSchemaReader::cardWidth,
                 ERDSchemaReader::rowHeight * double(table.columns.size()) + ERDSchemaReader::cardChrome};
    node.kind = NodeKind::erdTable(std::move(table));
    return node;
}

// Finds the card a foreign key points at: by schema and table when the key names its schema
// (a card listed without a schema matches by name when it lives in that schema), by the table
// alone otherwise, the later of two namesakes winning.
class TableLookup {
public:
    // Where cards listed without a schema live (MySQL lists the connected database's tables so);
    // none: anywhere.
    explicit TableLookup(std::optional<QString> unqualifiedSchema) : m_unqualifiedSchema(std::move(unqualifiedSchema))
    {
    }

    void add(const ERDTableData &table, const QUuid &id)
    {
        if (table.schemaName)
            m_bySchemaAndName.insert({*table.schemaName, table.tableName}, id);
        else
            m_unqualified.insert(table.tableName, id);
        m_byName.insert(table.tableName, id);
    }

    std::optional<QUuid> find(const ForeignKeyRef &target) const
    {
        if (target.schema) {
            if (const auto found = m_bySchemaAndName.constFind({*target.schema, target.table});
                found != m_bySchemaAndName.cend())
                return *found;
            if (m_unqualifiedSchema && *m_unqualifiedSchema != *target.schema)
                return std::nullopt;
            if (const auto found = m_unqualified.constFind(target.table); found != m_unqualified.cend())
                return *found;
            return std::nullopt;
        }
        if (const auto found = m_byName.constFind(target.table); found != m_byName.cend())
            return *found;
        return std::nullopt;
    }

private:
    std::optional<QString> m_unqualifiedSchema;
    QHash<std::pair<QString, QString>, QUuid> m_bySchemaAndName;
    QHash<QString, QUuid> m_unqualified;
    QHash<QString, QUuid> m_byName;
};

CanvasDocument emptyDocument()
{
    CanvasDocument document;
    document.viewport = {{0, 0}, 0.5};
    return document;
}

} // namespace

QCoro::Task<CanvasDocument> ERDSchemaReader::generateDocument(ConnectionInstance *instance, std::optional<QString> schema)
{
    const QPointer<DatabaseService> service = instance->databaseService();
    auto listing = service->fetchCollections(schema);
    const QList<CollectionWrapper> collections = co_await std::move(listing);

    QList<TableEntry> entries;
    for (const CollectionWrapper &collection : collections)
        if (collection.type != u"function" && collection.type != u"procedure")
            entries.append({collection.name, collection.schema});
    CanvasDocument document = emptyDocument();
    if (entries.isEmpty())
        co_return document;

    // One table at a time, the driver looked up anew before each read: a connection closed
    // meanwhile ends the call at the next table.
    const bool readsDocuments = instance->connection()->databaseType() == DatabaseType::mongodb;
    for (const TableEntry &entry : entries) {
        if (!service)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
        DatabaseSchemaResult tableSchema;
        if (readsDocuments) {
            auto read = service->findDocuments(entry.name, entry.schema, {}, 0, sampled_collection_schema::sampleSize);
            const QueryResult documents = co_await std::move(read);
            tableSchema = sampled_collection_schema::fromDocuments(documents, entry.name);
        } else {
            auto read = service->fetchTableSchema(entry.name, entry.schema);
            tableSchema = co_await std::move(read);
        }
        document.nodes.append(tableNode(entry, tableSchema));
    }

    const std::optional<DatabaseWrapper> database = service ? service->connectedDatabase() : std::nullopt;
    TableLookup lookup(database ? std::optional<QString>(database->name) : std::nullopt);
    Adjacency outgoing;
    Adjacency incoming;
    for (const CanvasNode &node : std::as_const(document.nodes)) {
        lookup.add(*node.kind.erdTableData(), node.id);
        outgoing.insert(node.id, {});
        incoming.insert(node.id, {});
    }
    for (const CanvasNode &node : std::as_const(document.nodes)) {
        for (const ERDColumnInfo &column : node.kind.erdTableData()->columns) {
            if (!column.foreignKeyTarget)
                continue;
            const std::optional<QUuid> target = lookup.find(*column.foreignKeyTarget);
            if (!target)
                continue;
            CanvasEdge edge;
            edge.id = QUuid::createUuid();
            edge.sourceNodeId = node.id;
            edge.sourcePort = column.name;
            edge.targetNodeId = *target;
            edge.targetPort = column.foreignKeyTarget->column;
            document.edges.append(edge);
            outgoing[node.id].insert(*target);
            incoming[*target].insert(node.id);
        }
    }
    layoutNodes(document.nodes, outgoing, incoming);
    co_return document;
}
