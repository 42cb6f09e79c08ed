// Catalog reads of ConvexDriver: components, tables, their declared schemas and indexes.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"
#include "drivers/convex/ConvexError.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace convex_driver_detail;
using convex::ConvexArguments;
using convex::ConvexResultValue;

namespace {

// Each path serves twice: as the function sent to the client, and as the name handed to waitFor
// for that call.
const QString getTableMapping = QStringLiteral("_system/frontend/getTableMapping");
const QString getSchemas = QStringLiteral("_system/frontend/getSchemas");
const QString componentsList = QStringLiteral("_system/frontend/components:list");
const QString indexesFunction = QStringLiteral("_system/frontend/indexes");

QString plainText(const QVariant &value)
{
    return ConvexValues::description(value);
}

} // namespace

// Starts the component listing and the root's schema read without waiting for either. The results
// reach other methods through the shared state: componentIdMapping, componentsLoaded and
// schemaCache. Without a connection or a client it does nothing, and ensureComponentsLoaded lists
// for itself later.
void ConvexDriver::startWarmUp()
{
    std::shared_ptr<convex::ConvexClient> client;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->isConnected || !m_state->client)
            return;
        // The client and its generation are taken under one lock, so the number surely belongs to
        // this client. The queries start after the lock is released, because a Sync continuation
        // runs at once on this thread if its future has already finished, and it takes the mutex
        // itself.
        client = m_state->client;
        generation = m_state->clientGeneration;
    }
    // Both answers land on the client's thread; one for an earlier client is dropped.
    const std::weak_ptr<State> weakState = m_state;
    // Copied so that the continuation never touches the driver, which may be gone by the time the
    // answer lands. The weak pointer to the state serves the same end.
    const std::function<qint64()> clock = m_endpoints.clock;
    QFuture<void> components =
        client->query(componentsList.toStdString()).then(QtFuture::Launch::Sync, [weakState, generation](QFuture<ConvexResultValue> done) {
            const auto state = weakState.lock();
            if (!state)
                return;
            try {
                const ConvexResultValue result = done.result();
                {
                    // This lock ends before recordComponents is called, since that method locks
                    // the same mutex to merge the ids.
                    std::lock_guard lock(state->mutex);
                    if (state->clientGeneration != generation)
                        return;
                }
                recordComponents(*state, result);
            } catch (const std::exception &) {
                // The listing counts as done; component-scoped calls say which name is unknown.
            }
            // The flag is raised only after the ids are recorded, so a caller that sees it set can
            // look them up straight away. The generation is compared again because the client may
            // have been replaced since the first check.
            std::lock_guard lock(state->mutex);
            if (state->clientGeneration == generation)
                state->componentsLoaded = true;
        });
    QFuture<void> schemas =
        client->query(getSchemas.toStdString()).then(QtFuture::Launch::Sync, [weakState, generation, clock](QFuture<ConvexResultValue> done) {
            const auto state = weakState.lock();
            if (!state)
                return;
            try {
                const QVariant payload = done.result().anyValue();
                std::lock_guard lock(state->mutex);
                // An empty map is not cached, so the next schema read still asks the deployment.
                if (state->clientGeneration == generation && payload.typeId() == QMetaType::QVariantMap && !payload.toMap().isEmpty())
                    state->schemaCache.insert(ConvexQueryText::rootComponent, {payload.toMap(), clock()});
            } catch (const std::exception &) {
                // A later schema read asks again.
            }
        });
    // Nobody waits for this future. Letting go of a QFuture does not cancel its continuation, so
    // the cache is still filled.
    Q_UNUSED(schemas)
    std::lock_guard lock(m_state->mutex);
    // The fetch may have finished by now; ensureComponentsLoaded then waits on a finished future.
    // If the client changed meanwhile, the future is not kept, so no one waits on an answer that
    // its own generation check would drop.
    if (m_state->clientGeneration == generation)
        m_state->componentsFetch = components;
}

// Reads the listing in any of three shapes: an object with the array under "value", an object with
// it under "components", or a bare array. Returns the names in the order listed and merges their
// ids into the state. Ids recorded earlier under other names stay. Must be called without the
// state's mutex held.
QStringList ConvexDriver::recordComponents(State &state, const ConvexResultValue &result)
{
    const ConvexResultValue *list = nullptr;
    if (result.objectValue()) {
        const ConvexResultValue *value = result["value"];
        const ConvexResultValue *components = result["components"];
        // "value" wins when both members hold arrays.
        list = value && value->arrayValue() ? value : (components && components->arrayValue() ? components : nullptr);
    } else if (result.arrayValue()) {
        list = &result;
    }
    // An unknown shape still yields the root component, so a caller always has one name to show;
    // the id mapping is left as it was.
    if (!list)
        return {ConvexQueryText::rootComponent};
    QStringList names;
    QHash<QString, QString> ids;
    for (const ConvexResultValue &element : *list->arrayValue()) {
        if (!element.objectValue())
            continue;
        // An element whose path is missing, empty or not text stands for the root component.
        const ConvexResultValue *path = element["path"];
        const QString name = path && path->stringValue() && !path->stringValue()->empty() ? QString::fromStdString(*path->stringValue())
                                                                                         : ConvexQueryText::rootComponent;
        // The id is kept as text whatever kind of value the answer used. An element without an id
        // is still listed, but resolveComponent cannot resolve its name.
        if (const ConvexResultValue *id = element["id"])
            ids.insert(name, plainText(id->anyValue()));
        names.append(name);
    }
    {
        // The ids were gathered in a local hash first, so the mutex is held only for the merge and
        // not while the answer is read.
        std::lock_guard lock(state.mutex);
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            state.componentIdMapping.insert(it.key(), it.value());
    }
    return names.isEmpty() ? QStringList{ConvexQueryText::rootComponent} : names;
}

// Asks the deployment on every call, without looking at componentsLoaded. When the query fails
// with a DatabaseError the root alone is returned, so the caller still gets a usable list.
QStringList ConvexDriver::listComponents()
{
    const auto client = requireClient(notConnectedOrNoClient);
    QStringList names;
    try {
        names = recordComponents(*m_state, waitFor(client->query(componentsList.toStdString()), componentsList));
    } catch (const DatabaseError &) {
        names = {ConvexQueryText::rootComponent};
    }
    // Set after a failed listing too: ensureComponentsLoaded then does not repeat the query for
    // each unknown name. A direct call to listComponents still asks again and can add ids.
    std::lock_guard lock(m_state->mutex);
    m_state->componentsLoaded = true;
    return names;
}

// Components play the part of schemas: each component name becomes one schema entry.
QList<InformationSchema> ConvexDriver::listSchemas()
{
    QList<InformationSchema> schemas;
    for (const QString &name : listComponents())
        schemas.append(InformationSchema{name});
    return schemas;
}

// Returns once a listing has been attempted, by the warm-up or by this call, and not necessarily
// with success. Callers therefore have to look their name up again afterwards.
void ConvexDriver::ensureComponentsLoaded()
{
    std::optional<QFuture<void>> running;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->componentsLoaded)
            return;
        // The future is copied so that the wait happens outside the lock. The warm-up's
        // continuation needs this mutex to set componentsLoaded, and waiting while holding it
        // would block the very work waited for.
        running = m_state->componentsFetch;
    }
    if (running) {
        try {
            waitFor(*running, componentsList);
        } catch (const DatabaseError &) {
            // A silent warm-up is replaced by a listing of our own.
        }
        // A finished wait is not enough: a continuation that found another client generation
        // returns without setting the flag, and then the listing below is needed.
        std::lock_guard lock(m_state->mutex);
        if (m_state->componentsLoaded)
            return;
    }
    listComponents();
}

// The id of a component other than the root. A read or an edit never falls back to the root
// component: a name the deployment does not list fails.
std::optional<QString> ConvexDriver::resolveComponent(const std::optional<QString> &component)
{
    const QString key = State::componentKey(component);
    if (key == ConvexQueryText::rootComponent)
        return std::nullopt;
    // QHash::value gives an empty string for a missing key, so an unlisted component and one with
    // a blank id are both treated as not found.
    auto lookUp = [this, &key]() -> std::optional<QString> {
        std::lock_guard lock(m_state->mutex);
        const QString id = m_state->componentIdMapping.value(key);
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    };
    if (const auto id = lookUp())
        return id;
    // Only a miss costs a wait or a query; a name already in the mapping is answered from memory.
    // The second lookup sees whatever the listing added.
    ensureComponentsLoaded();
    if (const auto id = lookUp())
        return id;
    throw failure(DatabaseError::Code::configurationError,
                  QStringLiteral("Component '%1' is not a component of this deployment").arg(key));
}

// Lists the tables of one component, sorted by name, and fills the schema cache on the way, so
// that opening a table afterwards needs no further query while the entry is fresh.
QList<CollectionWrapper> ConvexDriver::listCollections(const std::optional<QString> &schema)
{
    const auto client = requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const ConvexArguments arguments = componentArguments(componentId);
    const bool cached = cachedSchemas(schema).has_value();
    // Both queries are sent before either is waited for, so their round trips overlap. The schemas
    // are asked for only when the cache has no fresh entry.
    QFuture<ConvexResultValue> mapping = client->query(getTableMapping.toStdString(), arguments);
    std::optional<QFuture<ConvexResultValue>> schemas;
    if (!cached)
        schemas = client->query(getSchemas.toStdString(), arguments);
    const QVariant tables = waitFor(mapping, getTableMapping).anyValue();
    if (schemas) {
        try {
            const QVariant payload = waitFor(*schemas, getSchemas).anyValue();
            if (payload.typeId() == QMetaType::QVariantMap && !payload.toMap().isEmpty())
                storeCachedSchemas(payload.toMap(), schema);
        } catch (const DatabaseError &) {
            // The listing does not need the schemas.
        }
    }
    const QVariantMap map = tables.toMap();
    // An empty mapping counts as a failed read, not as a component without tables. A mapping that
    // holds nothing but underscore names passes this test and gives an empty list.
    if (tables.typeId() != QMetaType::QVariantMap || map.isEmpty())
        throw operationFailed(QStringLiteral("Empty response from ") + getTableMapping);
    QStringList names;
    // The loop runs over the map's values, which hold the table names. Names with a leading
    // underscore are kept out of the listing.
    for (const QVariant &value : map)
        if (value.typeId() == QMetaType::QString && !value.toString().startsWith(QLatin1Char('_')))
            names.append(value.toString());
    // The map is ordered by its keys, not by table name. QString's own order goes by code unit, so
    // "Zebra" comes before "apple".
    std::sort(names.begin(), names.end());
    QList<CollectionWrapper> collections;
    for (const QString &name : std::as_const(names)) {
        CollectionWrapper wrapper;
        // The id is new on every listing; to recognise a table across two listings, compare name
        // and schema.
        wrapper.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        wrapper.name = name;
        wrapper.type = QStringLiteral("table");
        wrapper.schema = schema;
        collections.append(wrapper);
    }
    return collections;
}

// Gives the payload only while its age is below the timeout: with a timeout of 1000, an age of 999
// is served and 1000 is not. A stale entry stays in the hash until it is overwritten or
// invalidated, but is never returned from here.
std::optional<QVariantMap> ConvexDriver::cachedSchemas(const std::optional<QString> &component) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->schemaCache.constFind(State::componentKey(component));
    if (it == m_state->schemaCache.cend() || m_endpoints.clock() - it->cacheTime >= m_state->schemaCacheTimeoutMs)
        return std::nullopt;
    return it->payload;
}

// Replaces the component's whole entry and restarts its age. It takes the mutex itself, so callers
// release theirs first.
void ConvexDriver::storeCachedSchemas(const QVariantMap &payload, const std::optional<QString> &component)
{
    std::lock_guard lock(m_state->mutex);
    m_state->schemaCache.insert(State::componentKey(component), {payload, m_endpoints.clock()});
}

// The table name is ignored because the cache holds one payload per component. Refreshing one
// table thus makes the next read of any table in that component ask again.
void ConvexDriver::invalidateSchemaCache(const QString &, const std::optional<QString> &schema)
{
    std::lock_guard lock(m_state->mutex);
    m_state->schemaCache.remove(State::componentKey(schema));
}

// A fresh cache entry is returned before the client is looked at, so cached schemas stay readable
// without one. Otherwise the call blocks on the query, and it throws when there is no client or
// the component is unknown.
QVariantMap ConvexDriver::loadSchemas(const std::optional<QString> &component)
{
    if (const auto cached = cachedSchemas(component))
        return *cached;
    std::shared_ptr<convex::ConvexClient> client;
    {
        std::lock_guard lock(m_state->mutex);
        client = m_state->client;
    }
    if (!client)
        throw failure(DatabaseError::Code::connectionFailed, QStringLiteral("No mobile client available"));
    const QVariant payload = waitFor(client->query(getSchemas.toStdString(), componentArguments(resolveComponent(component))), getSchemas)
                                 .anyValue();
    // An answer that is not an object becomes an empty map and is not cached, so the next call
    // asks again.
    if (payload.typeId() != QMetaType::QVariantMap)
        return {};
    storeCachedSchemas(payload.toMap(), component);
    return payload.toMap();
}

// Finds one table's entry in a schema payload. "active" is itself JSON text and has to be parsed a
// second time: from {"tables":[{"tableName":"users","documentType":{}}]} the table "users" gives
// that one entry. No active schema, unreadable text or an undeclared table all give nothing.
std::optional<QVariantMap> ConvexDriver::tableDefinition(const std::optional<QVariantMap> &payload, const QString &table)
{
    if (!payload)
        return std::nullopt;
    const QVariant active = payload->value(QStringLiteral("active"));
    if (active.typeId() != QMetaType::QString)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(active.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QVariant tables = document.object().toVariantMap().value(QStringLiteral("tables"));
    if (tables.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant &entry : tables.toList()) {
        // A malformed entry met before the wanted table ends the search with nothing; entries
        // after a match are not looked at.
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariant name = entry.toMap().value(QStringLiteral("tableName"));
        if (name.typeId() == QMetaType::QString && name.toString() == table)
            return entry.toMap();
    }
    return std::nullopt;
}

// Maps field names to type names for one table. It starts from the two fields listed here, so even
// a failed schema read or an undeclared table gives a usable result instead of an error.
QHash<QString, QString> ConvexDriver::declaredFieldTypes(const QString &table, const std::optional<QString> &component)
{
    QHash<QString, QString> types{{QStringLiteral("_id"), QStringLiteral("id")}, {QStringLiteral("_creationTime"), QStringLiteral("float64")}};
    try {
        loadSchemas(component);
    } catch (const DatabaseError &) {
        return types;
    }
    // The definition is read back from the cache that loadSchemas filled. When nothing was cached,
    // tableDefinition gets no payload and only the starting fields remain.
    const std::optional<QVariantMap> definition = tableDefinition(cachedSchemas(component), table);
    // toMap gives an empty map for any other kind of value, so a missing level or a document type
    // without a field map simply adds no fields.
    const QVariantMap fields = definition ? definition->value(QStringLiteral("documentType")).toMap().value(QStringLiteral("value")).toMap()
                                          : QVariantMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        try {
            types.insert(it.key(), ConvexFieldType::fromFieldDefinition(it.value().toMap()).mappedTypeName());
        } catch (const ConvexError &) {
            // An unreadable definition declares nothing.
        }
    }
    return types;
}

// Throws only when the driver is not connected. An unreadable schema or an undeclared table gives
// a result without columns, while a declared table always has at least _id and _creationTime.
DatabaseSchemaResult ConvexDriver::fetchTableSchema(const QString &table, const std::optional<QString> &schema)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->isConnected)
            throw failure(DatabaseError::Code::connectionFailed, notConnectedOrNoClient);
    }
    DatabaseSchemaResult result;
    result.tableName = table;
    result.schemaName = schema.value_or(QStringLiteral("default"));
    try {
        loadSchemas(schema);
    } catch (const DatabaseError &) {
        return result; // no columns: the schema is unknown
    }
    const std::optional<QVariantMap> definition = tableDefinition(cachedSchemas(schema), table);
    if (!definition)
        return result;
    const QVariant documentType = definition->value(QStringLiteral("documentType"));
    const QVariant value = documentType.toMap().value(QStringLiteral("value"));
    const QVariantMap fields = documentType.typeId() == QMetaType::QVariantMap && value.typeId() == QMetaType::QVariantMap ? value.toMap()
                                                                                                                         : QVariantMap();
    QList<std::pair<QString, ConvexFieldType>> declared;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        // A field whose definition cannot be read is left out, and the other columns are still
        // shown.
        try {
            declared.append({it.key(), ConvexFieldType::fromFieldDefinition(it.value().toMap())});
        } catch (const ConvexError &) {
        }
    }
    // The collator orders names by the rules of the locale, as a reader expects, and not by code
    // unit as the table listing does.
    QCollator collator;
    std::stable_sort(declared.begin(), declared.end(), [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });

    auto column = [](qint64 position, const QString &name, const QString &type) {
        DatabaseSchemaInfo info;
        info.ordinalPosition = position;
        info.columnName = name;
        info.dataType = type;
        info.formatType = type;
        info.typeOid = 0;
        info.isNullable = QStringLiteral("NO");
        return info;
    };
    // Column order is fixed: _id first, the declared fields in sorted order, _creationTime last.
    // With two declared fields the positions are 0, 1, 2 and 3, and totalCount is 4.
    DatabaseSchemaInfo id = column(0, QStringLiteral("_id"), QStringLiteral("id"));
    id.comment = QStringLiteral("Convex document ID");
    id.isReadOnly = true;
    result.columns.append(id);
    for (const auto &[name, type] : std::as_const(declared)) {
        // The size is read before the append, so it is the zero-based position of the column being
        // added.
        DatabaseSchemaInfo info = column(result.columns.size(), name, type.mappedTypeName());
        info.isNullable = type.optional ? QStringLiteral("YES") : QStringLiteral("NO");
        if (type.isForeignKey && type.referencedTableName) {
            // A reference to another table is presented as a foreign key on its _id. A field
            // author that refers to users gets the name convex_fk_author_to_users, and
            // info.foreignKey repeats that name to link the column to its constraint.
            ConstraintInfo constraint;
            constraint.oid = 0;
            constraint.name = QStringLiteral("convex_fk_") + name + QStringLiteral("_to_") + *type.referencedTableName;
            constraint.type = ConstraintType::foreignKey;
            constraint.columns = {name};
            constraint.description = QStringLiteral("References table ") + *type.referencedTableName;
            constraint.referencedTable = *type.referencedTableName;
            constraint.referencedColumns = QStringList{QStringLiteral("_id")};
            info.foreignKey = constraint.name;
            info.constraints = {constraint};
        }
        result.columns.append(info);
    }
    DatabaseSchemaInfo creation = column(result.columns.size(), QStringLiteral("_creationTime"), QStringLiteral("int64"));
    creation.comment = QStringLiteral("Document creation timestamp");
    creation.isReadOnly = true;
    result.columns.append(creation);
    result.totalCount = result.columns.size();
    return result;
}

// Gives an empty list when the answer has an unexpected shape. Failures of the query itself are
// not caught here.
QList<DatabaseIndexInfo> ConvexDriver::listIndexes(const QString &table, const std::optional<QString> &schema)
{
    const auto client = requireClient(notConnectedOrNoClient);
    const QString key = State::componentKey(schema);
    const std::optional<QString> componentId = resolveComponent(schema);
    ConvexArguments arguments{{"tableName", table.toStdString()}};
    // The namespace argument is sent for the root as well, as an explicit null.
    arguments.emplace("tableNamespace", componentId ? convex::ConvexEncodable(componentId->toStdString()) : convex::ConvexEncodable());
    const QVariant result = waitFor(client->query(indexesFunction.toStdString(), arguments), indexesFunction).anyValue();
    if (result.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList elements = result.toList();
    // One element that is not an object discards the whole answer; the loop below can then convert
    // each element without checking again.
    for (const QVariant &element : elements)
        if (element.typeId() != QMetaType::QVariantMap)
            return {};
    // Gives a list only when every entry is text. Nothing, as opposed to an empty list, tells the
    // caller that the value has another shape.
    auto texts = [](const QVariant &value) -> std::optional<QStringList> {
        if (value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList list;
        for (const QVariant &entry : value.toList()) {
            if (entry.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(entry.toString());
        }
        return list;
    };
    QList<DatabaseIndexInfo> indexes;
    for (const QVariant &element : elements) {
        const QVariantMap object = element.toMap();
        const QVariant name = object.value(QStringLiteral("name"));
        if (name.typeId() != QMetaType::QString)
            continue;
        DatabaseIndexInfo index;
        index.name = name.toString();
        index.tableName = table;
        index.schemaName = key;
        index.indexType = IndexType::btree;
        // The shape of "fields" decides the kind. A plain list of names is an ordinary index; an
        // object with searchField is full text, and one with vectorField is of kind other. Any
        // other shape keeps btree with no columns.
        const QVariant fields = object.value(QStringLiteral("fields"));
        if (const auto list = texts(fields)) {
            index.columns = *list;
        } else if (fields.typeId() == QMetaType::QVariantMap) {
            const QVariantMap spec = fields.toMap();
            if (spec.value(QStringLiteral("searchField")).typeId() == QMetaType::QString) {
                index.columns = {spec.value(QStringLiteral("searchField")).toString()};
                index.indexType = IndexType::fulltext;
                index.includeColumns = texts(spec.value(QStringLiteral("filterFields")));
            } else if (spec.value(QStringLiteral("vectorField")).typeId() == QMetaType::QString) {
                index.columns = {spec.value(QStringLiteral("vectorField")).toString()};
                index.indexType = IndexType::other;
                index.includeColumns = texts(spec.value(QStringLiteral("filterFields")));
            }
        }
        index.isUnique = false;
        index.isPrimaryKey = index.name.contains(QLatin1String("primary")) || index.name.contains(QLatin1String("by_id"));
        QStringList parts;
        const QVariantMap backfill = object.value(QStringLiteral("backfill")).toMap();
        if (object.value(QStringLiteral("backfill")).typeId() == QMetaType::QVariantMap
            && backfill.value(QStringLiteral("state")).typeId() == QMetaType::QString) {
            parts.append(QStringLiteral("Backfill: ") + backfill.value(QStringLiteral("state")).toString());
            const QVariantMap stats = backfill.value(QStringLiteral("stats")).toMap();
            // Counts can arrive as floating point. 40.0 is accepted as 40, while 40.5 or a text
            // gives nothing.
            auto integer = [](const QVariant &value) -> std::optional<qint64> {
                if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::LongLong)
                    return std::nullopt;
                const double number = value.toDouble();
                return number == std::trunc(number) ? std::optional<qint64>(qint64(number)) : std::nullopt;
            };
            if (const auto indexed = integer(stats.value(QStringLiteral("numDocsIndexed")))) {
                const auto total = integer(stats.value(QStringLiteral("totalDocs")));
                // With state "running", 40 of 100 documents and the staged flag, the comment reads
                // "Backfill: running, 40/100 docs, Staged". Without a total the middle part is "40
                // docs". The counts appear only when the state is known.
                parts.append(total ? QStringLiteral("%1/%2 docs").arg(*indexed).arg(*total) : QStringLiteral("%1 docs").arg(*indexed));
            }
        }
        QString comment = parts.join(QStringLiteral(", "));
        const QVariant staged = object.value(QStringLiteral("staged"));
        if (staged.typeId() == QMetaType::Bool && staged.toBool())
            comment = comment.isEmpty() ? QStringLiteral("Staged") : comment + QStringLiteral(", Staged");
        // The comment stays unset, not empty, when there is nothing to tell.
        if (!comment.isEmpty())
            index.comment = comment;
        indexes.append(index);
    }
    return indexes;
}
