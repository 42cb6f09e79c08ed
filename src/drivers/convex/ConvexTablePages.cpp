// Pages of ConvexDriver: table pages read by cursor and sorted, and the live pages of table
// subscriptions.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"
#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexFilterClauses.h"
#include "drivers/convex/ConvexResultBuilder.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace convex_driver_detail;
using convex::ConvexArguments;
using convex::ConvexEncodable;
using convex::ConvexResultValue;

namespace convex_driver_detail {

// Row t of the result takes source row rows[t], so rows {4, 2} put source row 4 first and row 2
// second. The builder must have been made with the source's own columns, because c indexes both. A
// cell the source doesn't have is left unset.
void copyCells(const QueryResult &source, ConvexResultBuilder &builder, const QList<qint64> &rows)
{
    const QList<QueryColumnInfo> &columns = source.columns();
    for (qsizetype target = 0; target < rows.size(); ++target)
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (const std::optional<QueryRowInfo> cell = source.cell(rows.at(target), columns.at(c).name))
                builder.setCell(target, c, *cell);
}

} // namespace convex_driver_detail

namespace {

// The one-off page read and the live subscription both call this function and both take their
// arguments from pageArguments, so the same table, filters, cursor and limit ask for the same
// page.
const QString paginatedTableDocuments = QStringLiteral("_system/frontend/paginatedTableDocuments");

ConvexArguments pageArguments(const QString &table, const QString &filters, const std::optional<QString> &cursor, qint64 limit,
                              const std::optional<QString> &componentId)
{
    ConvexArguments arguments{{"table", table.toStdString()}, {"filters", filters.toStdString()}};
    // The cursor entry is sent even when there is none, as an empty ConvexEncodable, and that asks
    // for the first page. componentId, by contrast, is left out altogether when it is not set.
    ConvexEncodable::Map pagination{{"cursor", cursor ? ConvexEncodable(cursor->toStdString()) : ConvexEncodable()},
                                    {"numItems", ConvexEncodable(float(limit))}};
    arguments.emplace("paginationOpts", ConvexEncodable(std::move(pagination)));
    if (componentId)
        arguments.emplace("componentId", componentId->toStdString());
    return arguments;
}

std::optional<QString> orderOf(std::optional<bool> ascending)
{
    // No direction gives no order at all, which differs from ascending: filtersArgument then gets
    // nullopt. Only a subscription can pass nullopt, since findDocuments hands over a plain bool.
    if (!ascending)
        return std::nullopt;
    return *ascending ? QStringLiteral("asc") : QStringLiteral("desc");
}

} // namespace

// Makes one request and checks the shape of the answer before using it. An empty body or a 'page'
// that is not a list throws, so callers never take a malformed answer for an empty table. It
// stores no cursor itself; cursorForPage and fetchTablePage do that with the result.
ConvexDriver::PageRead ConvexDriver::readPage(const std::shared_ptr<convex::ConvexClient> &client, const QString &table,
                                              const QString &filters, const std::optional<QString> &cursor, qint64 limit,
                                              const std::optional<QString> &componentId) const
{
    const QVariant result =
        waitFor(client->query(paginatedTableDocuments.toStdString(), pageArguments(table, filters, cursor, limit, componentId)),
                paginatedTableDocuments)
            .anyValue();
    const QVariantMap body = responseBody(result);
    if (body.isEmpty())
        throw operationFailed(QStringLiteral("Empty response from ") + paginatedTableDocuments);
    const QVariant page = body.value(QStringLiteral("page"));
    if (page.typeId() != QMetaType::QVariantList)
        throw operationFailed(QStringLiteral("Missing 'page' array in response"));
    PageRead read;
    // Elements that are not maps are skipped, so documents can hold fewer entries than the
    // server's page. subscriptionPageResult is stricter and throws for such an element.
    for (const QVariant &element : page.toList())
        if (element.typeId() == QMetaType::QVariantMap)
            read.documents.append(element);
    const QVariant total = body.value(QStringLiteral("totalCount"));
    // A total that is missing, not a double or not finite falls back to the number of documents
    // kept from this page. The finite test must come before the cast, because converting NaN or
    // infinity to qint64 is undefined.
    read.totalCount = total.typeId() == QMetaType::Double && std::isfinite(total.toDouble()) ? qint64(total.toDouble()) : read.documents.size();
    const QVariant next = body.value(QStringLiteral("continueCursor"));
    if (next.typeId() == QMetaType::QString)
        read.continueCursor = next.toString();
    // A missing isDone reads as false, so cursorForPage then relies on a short page or a missing
    // cursor to notice the end.
    read.isDone = body.value(QStringLiteral("isDone")).toBool();
    return read;
}

// The cursor at which a page starts. A page never read is reached by reading forward from the
// nearest page whose cursor is known; it is never answered with another page.
ConvexDriver::PageCursor ConvexDriver::cursorForPage(const std::shared_ptr<convex::ConvexClient> &client, const QString &cursorKey,
                                                     const QString &table, const std::optional<QString> &componentId,
                                                     const QString &filters, qint64 limit, qint64 page)
{
    // Page 1 starts without a cursor, so it needs neither a lookup nor a read.
    if (page < 2)
        return {};
    qint64 from = 1;
    std::optional<QString> cursor;
    {
        std::lock_guard lock(m_state->mutex);
        // A copy of the map is taken under the lock, and the lock ends with this block. The reads
        // below go to the server and must not hold the mutex that the subscription callbacks also
        // need.
        const QMap<qint64, QString> known = m_state->tablePageCursors.value(cursorKey);
        if (const auto exact = known.constFind(page); exact != known.cend())
            return {*exact, false};
        // The exact page was ruled out above, so lowerBound gives the first known page after the
        // wanted one, or the end, and one step back gives the closest page before it. With cursors
        // known for pages 2 and 3 and page 6 wanted, the walk starts at 3. If nothing earlier is
        // known, it starts at page 1 without a cursor.
        auto nearest = known.lowerBound(page);
        if (nearest != known.cbegin()) {
            --nearest;
            from = nearest.key();
            cursor = nearest.value();
        }
    }
    // Reading page n yields the cursor of page n + 1. From page 3 to page 6 the loop reads 3, 4
    // and 5 and stores the cursors of 4, 5 and 6, so later jumps to those pages need no walk.
    for (qint64 current = from; current < page; ++current) {
        const PageRead read = readPage(client, table, filters, cursor, limit, componentId);
        if (!read.continueCursor)
            return {cursor, true};
        cursor = read.continueCursor;
        // Locked for one insertion at a time and released before the next read. Another thread may
        // add cursors in between, which is harmless to this walk because it goes on from its own
        // local cursor.
        std::lock_guard lock(m_state->mutex);
        m_state->tablePageCursors[cursorKey].insert(current + 1, *cursor);
        // A finished or short page ends the table. If its successor is the wanted page, the new
        // cursor is still the right one; otherwise the page lies beyond the end. With page 4
        // wanted, stopping after page 2 gives 3 < 4, true, and stopping after page 3 gives 4 < 4,
        // false.
        if (read.isDone || read.documents.size() < limit)
            return {cursor, current + 1 < page};
    }
    return {cursor, false};
}

// Turns skip and limit into a page number, finds that page's cursor, reads it and remembers where
// the next page starts. Paging forward one step at a time therefore costs one request per page,
// and only a jump makes cursorForPage walk.
QueryResult ConvexDriver::fetchTablePage(const QString &table, const std::optional<QString> &component,
                                         const std::optional<QString> &queryText, qint64 skip, qint64 limit,
                                         const std::optional<QString> &order)
{
    const auto client = requireClient(notConnectedOrNoClient);
    const QString filters = ConvexFilterClauses::filtersArgument(queryText, order, std::nullopt);
    const std::optional<QString> componentId = resolveComponent(component);
    // Pages count from 1; a limit below 1 reads no numbered page.
    const qint64 page = limit >= 1 ? skip / limit + 1 : 0;
    QString key;
    {
        std::lock_guard lock(m_state->mutex);
        // The limit is part of the key along with component, table and filters, because a page
        // number means a different position for each page size, and a cursor for another filter
        // would not fit.
        key = m_state->cursorKey(component, table, filters, limit);
    }
    std::optional<QString> cursor;
    if (page >= 2) {
        const PageCursor start = cursorForPage(client, key, table, componentId, filters, limit, page);
        // Reading without a cursor would return page 1, so a page past the end with no cursor is
        // answered with no rows and a total of 0 instead.
        if (start.beyondEnd && !start.cursor)
            return pageResult(cachedSchemas(component), {}, 0, table);
        cursor = start.cursor;
    }
    const PageRead read = readPage(client, table, filters, cursor, limit, componentId);
    // Page 0 stands for a limit below 1. It has no numbered successor, so its cursor is not kept.
    if (read.continueCursor && page >= 1) {
        std::lock_guard lock(m_state->mutex);
        m_state->tablePageCursors[key].insert(page + 1, *read.continueCursor);
    }
    return pageResult(cachedSchemas(component), read.documents, read.totalCount, table);
}

QueryResult ConvexDriver::pageResult(const std::optional<QVariantMap> &schemaPayload, const QVariantList &documents, qint64 totalCount,
                                     const QString &table)
{
    ConvexVariantDocuments rows(documents);
    return pageResult(schemaPayload, rows, totalCount, table);
}

// Chooses where the columns come from. If the cached schema describes the table as a map of
// fields, the columns follow the schema and stay the same whatever the documents hold, even on an
// empty page. Otherwise documentsResult derives them from the documents themselves.
QueryResult ConvexDriver::pageResult(const std::optional<QVariantMap> &schemaPayload, ConvexDocuments &documents, qint64 totalCount,
                                     const QString &table)
{
    const std::optional<QVariantMap> definition = tableDefinition(schemaPayload, table);
    const QVariant documentType = definition ? definition->value(QStringLiteral("documentType")) : QVariant();
    const QVariant fieldMap = documentType.toMap().value(QStringLiteral("value"));
    if (documentType.typeId() != QMetaType::QVariantMap || fieldMap.typeId() != QMetaType::QVariantMap) {
        QueryResult result = ConvexValues::documentsResult(documents);
        result.totalCount = totalCount;
        return result;
    }
    const QVariantMap fields = fieldMap.toMap(); // keys in code-point order
    // The schema's fields go between the two system columns: _id gets index 0, the declared fields
    // 1 and up, and _creationTime comes last.
    QList<QueryColumnInfo> columns{{idName, QStringLiteral("string"), QStringLiteral("id"), 0}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QString type = QStringLiteral("string");
        if (it.value().typeId() == QMetaType::QVariantMap) {
            // A field definition that cannot be read costs that column its type, not the user the
            // page: the type stays "string".
            try {
                type = ConvexFieldType::fromFieldDefinition(it.value().toMap()).mappedTypeName();
            } catch (const ConvexError &) {
            }
        }
        // The size is read before the append takes effect, so it equals the index of the new
        // column.
        columns.append({it.key(), type, type, columns.size()});
    }
    columns.append({creationTimeName, QStringLiteral("float64"), QStringLiteral("timestamp"), columns.size()});

    QStringList names;
    // Name and type tests are done once per column here, since the loop below runs for every cell.
    std::vector<char> dateLike;
    std::vector<ConvexValues::DisplayKind> kinds;
    for (const QueryColumnInfo &column : std::as_const(columns)) {
        names.append(column.name);
        dateLike.push_back(ConvexValues::isDateLikeFieldName(column.name));
        kinds.push_back(ConvexValues::displayKindOf(column.dataType));
    }
    // Must come before the cells are read: writeDisplayCell asks the documents for a field by
    // column number, and this fixes which name each number means.
    documents.setColumns(names);
    const qsizetype count = documents.count();
    ConvexResultBuilder builder(columns, count);
    std::vector<QueryCellTypeRef> types;
    for (const QueryColumnInfo &column : std::as_const(columns))
        types.push_back(builder.type(column.dataType, column.format));
    const std::vector<std::optional<QString>> fieldNames(names.cbegin(), names.cend());
    for (qsizetype row = 0; row < count; ++row)
        for (qsizetype c = 0; c < columns.size(); ++c)
            ConvexValues::writeDisplayCell(builder, documents, row, c, fieldNames[size_t(c)], kinds[size_t(c)], dateLike[size_t(c)],
                                           types[size_t(c)]);
    QueryResult result = builder.finish();
    result.totalCount = totalCount;
    return result;
}

QueryResult ConvexDriver::findDocuments(const QString &table, const std::optional<QString> &schema, const DatabaseValueMap &filter,
                                        qint64 skip, qint64 limit, const std::optional<QString> &sortBy, bool ascending)
{
    // Called for its check alone, ahead of looking at the filter; the paths below fetch the client
    // themselves.
    requireClient(notConnectedOrNoClient);
    const DatabaseValue *rawQuery = filter.find(QStringLiteral("rawQuery"));
    const std::optional<QString> queryText = rawQuery ? rawQuery->stringValue() : std::nullopt;
    // Custom query text takes a separate way, where sortBy names a column of the result. A table
    // page ignores sortBy and passes on just the direction.
    if (ConvexQueryText::isCustomQueryText(queryText))
        return customQueryPage(*queryText, schema, skip, limit, sortBy, ascending);
    return fetchTablePage(table, schema, queryText, skip, limit, orderOf(ascending));
}

// Gives -1, 0 or 1 for the sort in customQueryPage. Missing values come first, then numbers, dates
// and flags are compared by value when both sides are of that sort. Mixed pairs, such as a number
// and a text, fall through to comparing their descriptions.
int ConvexDriver::compareCellValues(const std::optional<DatabaseValue> &a, const std::optional<DatabaseValue> &b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    const std::optional<double> x = ConvexValues::numericValue(a), y = ConvexValues::numericValue(b);
    if (x && y)
        return *x < *y ? -1 : (*y < *x ? 1 : 0);
    if (a->kind() == DatabaseValue::Kind::Date && b->kind() == DatabaseValue::Kind::Date)
        return a->dateSeconds() < b->dateSeconds() ? -1 : (b->dateSeconds() < a->dateSeconds() ? 1 : 0);
    // False sorts before true.
    if (a->kind() == DatabaseValue::Kind::Bool && b->kind() == DatabaseValue::Kind::Bool)
        return a->toBool() == b->toBool() ? 0 : (a->toBool() ? 1 : -1);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode compares runs of digits as numbers, so "item2" comes before "item10".
    collator.setNumericMode(true);
    const int order = collator.compare(a->description(), b->description());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QueryResult ConvexDriver::customQueryPage(const QString &text, const std::optional<QString> &component, qint64 skip, qint64 limit,
                                          const std::optional<QString> &sortBy, bool ascending)
{
    // A tab's query text only reads: it takes the read-only way.
    const QueryResult whole = executeReadOnlyQuery(text, component);
    const qint64 count = whole.rowCount();
    // Row numbers are sorted rather than rows, so cells are copied only for the page that is
    // returned.
    QList<qint64> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (sortBy) {
        const qsizetype column = whole.storedColumnIndex(*sortBy);
        // An unknown sort column gives nullopt for every row. All rows then compare equal, and the
        // stable sort leaves them in the query's order.
        auto valueAt = [&](qint64 row) { return column < 0 ? std::nullopt : whole.value(row, column); };
        std::stable_sort(order.begin(), order.end(), [&](qint64 a, qint64 b) {
            const int compared = compareCellValues(valueAt(a), valueAt(b));
            // Descending flips the test instead of reversing the list, so rows with equal values
            // keep the query's order in both directions.
            return ascending ? compared < 0 : compared > 0;
        });
    }
    // Both ends are clamped to the result: with 25 rows, skip 20 and limit 10 give rows 20 to 24,
    // and skip 40 gives an empty page. A limit below 1 returns all rows from start.
    const qint64 start = std::min(count, std::max<qint64>(0, skip));
    const qint64 end = limit >= 1 ? std::min(count, start + limit) : count;
    ConvexResultBuilder builder(whole.columns(), end - start);
    copyCells(whole, builder, order.mid(start, end - start));
    QueryResult page = builder.finish();
    page.totalCount = std::max(count, whole.totalCount);
    return page;
}

// Finds the page's cursor, replaces a subscription with the same id, registers the new one and
// then subscribes. The unnamed parameter is not used. The order matters because pushes and
// failures may arrive before subscribe returns.
void ConvexDriver::subscribeToTableChanges(const QUuid &subscriptionId, const QString &table, const std::optional<QString> &schema,
                                           const std::optional<QString> &filter, qint64 pageSize, const std::optional<QString> &,
                                           std::optional<bool> ascending, std::optional<qint64> pageNumber, ChangeHandler onChange,
                                           ErrorHandler onError)
{
    const auto client = requireClient(notConnectedOrNoClient);
    // The same filters text as the page read, so the live page is the page on screen.
    const QString filters = ConvexFilterClauses::filtersArgument(filter, orderOf(ascending), std::nullopt);
    const std::optional<QString> componentId = resolveComponent(schema);
    const qint64 page = pageNumber.value_or(1);
    QString key;
    {
        std::lock_guard lock(m_state->mutex);
        key = m_state->cursorKey(schema, table, filters, pageSize);
    }
    const PageCursor start = cursorForPage(client, key, table, componentId, filters, pageSize, page);
    // Ends an earlier subscription with this id, so its handle is cancelled rather than
    // overwritten by the insert below.
    cancelSubscription(subscriptionId);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->lastSubscriptionPayloadHash.remove(subscriptionId);
        // Registered before the first push can arrive.
        m_state->subscriptions.insert(subscriptionId, {table, nullptr});
    }
    // The callbacks can outlive the driver. They hold the state weakly and capture copies of
    // everything else, never this, so a late push finds the state gone and returns.
    const std::weak_ptr<State> weakState = m_state;
    const std::function<qint64()> clock = m_endpoints.clock;
    const QString component = State::componentKey(schema);
    auto onUpdate = [weakState, subscriptionId, key, page, table, component, clock, onChange, onError](
                        const convex::CanonicalConvexResult &pushed) {
        const auto state = weakState.lock();
        if (!state)
            return;
        const ConvexResultValue &value = pushed.value;
        const QString fingerprint = payloadFingerprint(pushed.canonicalJson);
        // The page may arrive directly or inside a "value" entry; both shapes are read alike from
        // here on.
        const ConvexResultValue *wrapped = value.objectValue() ? value["value"] : nullptr;
        const ConvexResultValue &pageObject = wrapped ? *wrapped : value;
        std::optional<QVariantMap> schemas;
        {
            std::lock_guard lock(state->mutex);
            // A push is dropped if the subscription was cancelled or its content equals the last
            // one. An id without a stored hash yields a null string, which no decimal number
            // equals, so the first push gets through.
            if (!state->subscriptions.contains(subscriptionId) || state->lastSubscriptionPayloadHash.value(subscriptionId) == fingerprint)
                return;
            // Recorded before the content is checked, so an empty or malformed push that repeats
            // unchanged is not handled twice.
            state->lastSubscriptionPayloadHash.insert(subscriptionId, fingerprint);
            if (!pageObject.objectValue() || pageObject.objectValue()->empty())
                return;
            // Each push refreshes the start of the following page under the same key that
            // fetchTablePage uses, so turning the page finds a current cursor.
            if (const ConvexResultValue *next = pageObject["continueCursor"]; next && next->stringValue())
                state->tablePageCursors[key].insert(page + 1, QString::fromStdString(*next->stringValue()));
            const auto cached = state->schemaCache.constFind(component);
            // A schema past its cache time is not used, and none is fetched here; the columns are
            // then derived from the pushed documents.
            if (cached != state->schemaCache.cend() && clock() - cached->cacheTime < state->schemaCacheTimeoutMs)
                schemas = cached->payload;
        }
        QueryResult result;
        try {
            result = subscriptionPageResult(pageObject, schemas, table);
        } catch (const DatabaseError &error) {
            if (onError)
                onError(error);
            return;
        }
        // Handlers run after the lock is released, because they may call driver methods that take
        // the same mutex.
        if (onChange)
            onChange(result);
    };
    auto onFailure = [weakState, subscriptionId, onError](const convex::ClientError &error) {
        if (const auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            // Whoever removes the entry first decides: after a cancellation the failure stays
            // silent. Removing it here also tells the end of subscribeToTableChanges that the
            // subscription has already failed.
            if (!state->subscriptions.remove(subscriptionId))
                return;
        }
        if (onError)
            onError(operationFailed(QString::fromStdString(error.text())));
    };
    ConvexArguments arguments = pageArguments(table, filters, start.cursor, pageSize, componentId);
    std::shared_ptr<convex::ConvexSubscription> live =
        client->subscribe<convex::CanonicalConvexResult>(paginatedTableDocuments.toStdString(), std::move(arguments), nullptr, onUpdate,
                                                         onFailure);
    std::lock_guard lock(m_state->mutex);
    // The entry was inserted with a null handle and gets the real one now, which lets
    // cancelSubscription reach it.
    if (auto it = m_state->subscriptions.find(subscriptionId); it != m_state->subscriptions.end())
        it->live = std::move(live);
    else
        live->cancel(); // it failed before it was kept
}

QString ConvexDriver::payloadFingerprint(const std::string &canonicalJson)
{
    // Hashing the canonical JSON means that equal content gives equal text, and a short string is
    // kept per subscription instead of the whole payload.
    return QString::number(qHash(QByteArrayView(canonicalJson.data(), qsizetype(canonicalJson.size()))));
}

QueryResult ConvexDriver::subscriptionPageResult(const ConvexResultValue &pageObject, const std::optional<QVariantMap> &schemaPayload,
                                                 const QString &table)
{
    const ConvexResultValue *page = pageObject["page"];
    const ConvexResultValue::Array *list = page ? page->arrayValue() : nullptr;
    if (!list)
        throw operationFailed(QStringLiteral("Invalid subscription response format"));
    // The pointers refer into pageObject, so the page must outlive the result being built, which
    // it does here as the work ends before this returns.
    std::vector<const ConvexResultValue *> documents;
    documents.reserve(list->size());
    for (const ConvexResultValue &document : *list) {
        if (!document.objectValue())
            throw operationFailed(QStringLiteral("Invalid subscription response format"));
        documents.push_back(&document);
    }
    const ConvexResultValue *total = pageObject["totalCount"];
    const std::optional<double> number = total ? total->numberValue() : std::nullopt;
    // The same fallback as readPage: without a finite total, the page's own document count is
    // used.
    const qint64 totalCount = number && std::isfinite(*number) ? qint64(*number) : qint64(documents.size());
    ConvexResultDocuments rows(std::move(documents));
    return pageResult(schemaPayload, rows, totalCount, table);
}

void ConvexDriver::cancelSubscription(const QUuid &subscriptionId)
{
    std::shared_ptr<convex::ConvexSubscription> live;
    {
        std::lock_guard lock(m_state->mutex);
        // Taking the entry out makes later pushes fail the contains check in onUpdate. An unknown
        // id yields a null handle, and nothing happens.
        live = m_state->subscriptions.take(subscriptionId).live;
        m_state->lastSubscriptionPayloadHash.remove(subscriptionId);
    }
    // Cancelled outside the lock, since the subscription's callbacks lock the same mutex.
    if (live)
        live->cancel();
}

void ConvexDriver::clearSubscriptionCache(const QString &table)
{
    std::lock_guard lock(m_state->mutex);
    // Subscriptions stay live and only their last hash is forgotten, so the next push is delivered
    // even if its content has not changed.
    for (auto it = m_state->subscriptions.cbegin(); it != m_state->subscriptions.cend(); ++it)
        if (it->table == table)
            m_state->lastSubscriptionPayloadHash.remove(it.key());
}

QStringList ConvexDriver::activeSubscriptionIds() const
{
    std::lock_guard lock(m_state->mutex);
    QStringList ids;
    for (const QUuid &id : m_state->subscriptions.keys())
        ids.append(id.toString(QUuid::WithoutBraces));
    return ids;
}
