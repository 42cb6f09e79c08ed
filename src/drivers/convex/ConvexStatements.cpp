// Statement text of ConvexDriver: query modules, JSON queries with their joins, and the read-only
// path of the filter text.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"
#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexFilterClauses.h"
#include "drivers/convex/ConvexResultBuilder.h"
#include "model/notebook/ConvexAggregation.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace convex_driver_detail;
using convex::ConvexArguments;
using convex::ConvexEncodable;
using convex::ConvexResultValue;

namespace {

const QString listById = QStringLiteral("_system/frontend/listById");

// The root component is expressed as no component, so "app" and an absent schema both give
// nullopt, and other names pass through.
std::optional<QString> componentOfStatement(const std::optional<QString> &schema)
{
    return !schema || *schema == ConvexQueryText::rootComponent ? std::nullopt : schema;
}

// The text an id field holds.
std::optional<QString> idText(const std::optional<DatabaseValue> &value)
{
    if (!value)
        return std::nullopt;
    // Kinds such as numbers or bools cannot name a document and give none; a join then leaves that
    // row without a match.
    switch (value->kind()) {
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID:
    case DatabaseValue::Kind::Uuid: return value->stringValue();
    default: return std::nullopt;
    }
}

// Keeps the unformatted values of a document, beside the display cells of the QueryResult. Joins
// look up ids in these rows and aggregates compute from them. A QVariant that is no map gives an
// empty row.
ConvexRawRow rawRowOf(const QVariant &document)
{
    ConvexRawRow row;
    const QVariantMap map = document.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        row.insert(it.key(), ConvexValues::rawDatabaseValue(it.value()));
    return row;
}

QString stripQueryPrelude(const QString &text)
{
    // Matches the import of query alone, with either quote style, with or without ".js" and the
    // semicolon, and takes the line break with it. The pattern is static, so it is compiled once.
    static const QRegularExpression preludeImport(
        QStringLiteral(R"(import\s*\{\s*query\s*\}\s*from\s*["']convex:/_system/repl/wrappers(\.js)?["']\s*;?[ \t]*\n?)"));
    QString stripped = text;
    stripped.remove(preludeImport);
    return stripped;
}

} // namespace

QString ConvexDriver::moduleSource(const QString &text)
{
    // Stripping first keeps the import from appearing twice when queryPrelude is put in front, so
    // text may come with or without it.
    const QString stripped = stripQueryPrelude(text);
    // Whatever still names the wrappers after stripping is a different import, such as one that
    // takes query together with another name. The test is a plain substring search, so a mention
    // in a comment is refused as well.
    if (stripped.contains(QLatin1String("_system/repl/wrappers")))
        throw operationFailed(QStringLiteral("A query module may import only query from the REPL wrappers; that import is added for it"));
    return queryPrelude + stripped;
}

QList<QueryResult> ConvexDriver::executeRawQuery(const QString &query, const std::optional<QString> &schema)
{
    const QString trimmed = query.trimmed();
    // Only a JSON object with a "table" key is a JSON query. Everything else, including other
    // JSON, is treated as module source. The schema goes on as given because executeJSONQuery maps
    // the root component itself.
    if (const std::optional<QVariant> parsed = parseJsonContainer(trimmed);
        parsed && parsed->typeId() == QMetaType::QVariantMap && parsed->toMap().contains(QStringLiteral("table")))
        return executeJSONQuery(trimmed, parsed->toMap(), schema);
    return runQueryModule(trimmed, componentOfStatement(schema));
}

QueryResult ConvexDriver::executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                               const ReadOnlyQueryLimits &limits)
{
    // The deployment bounds a query's time itself; rows are cut once they are here.
    QueryResult result = readOnlyResult(query, schema);
    cutToRowLimit(result, limits);
    return result;
}

QueryResult ConvexDriver::readOnlyResult(const QString &query, const std::optional<QString> &schema)
{
    const QString trimmed = query.trimmed();
    // JSON queries skip the module checks below, since they are carried out by the driver's own
    // reads. value(0) takes the first result, or a default one if the list is empty.
    if (const std::optional<QVariant> parsed = parseJsonContainer(trimmed);
        parsed && parsed->typeId() == QMetaType::QVariantMap && parsed->toMap().contains(QStringLiteral("table")))
        return executeJSONQuery(trimmed, parsed->toMap(), schema).value(0);
    // Only the prelude's query constructor: no other import can bring in a writing function.
    static const QRegularExpression anyImport(QStringLiteral(R"((^|[;\s])import\s*[\s{*("'])"));
    // The import test has to run on the stripped text, because the permitted prelude import would
    // match it too.
    const QString body = stripQueryPrelude(trimmed);
    // The word counts at the start or after a semicolon or white space, and only when followed by
    // white space, a brace, a star, a parenthesis or a quote. A name such as importedAt does not
    // match.
    if (anyImport.match(body).hasMatch())
        throw operationFailed(QStringLiteral("A read-only Convex query may import nothing; the query constructor is provided"));
    if (!body.contains(QLatin1String("export default query")))
        throw operationFailed(QStringLiteral("A read-only Convex query is a JSON query or a module whose default export is a query"));
    // Passes the unstripped text, as moduleSource strips and prefixes it again on the way.
    return runQueryModule(trimmed, componentOfStatement(schema)).value(0);
}

QList<QueryResult> ConvexDriver::runQueryModule(const QString &text, const std::optional<QString> &component)
{
    const auto client = requireClient(notConnected);
    // May throw for a refused import, so it runs before the component lookup and the call to the
    // deployment.
    const QString source = moduleSource(text);
    const std::optional<QString> componentId = resolveComponent(component);
    const std::string answer = waitFor(client->runTestFunction(source.toStdString(), "{}",
                                                               componentId ? std::optional(componentId->toStdString()) : std::nullopt),
                                       QStringLiteral("the query module"));
    // The module's return value comes back as text. If it parses as a JSON container it is laid
    // out as rows; otherwise the text itself becomes the single value handed to queryResult.
    const QString returned = QString::fromStdString(answer);
    const std::optional<QVariant> parsed = parseJsonContainer(returned);
    return {ConvexValues::queryResult(parsed ? *parsed : QVariant(returned))};
}

QList<QueryResult> ConvexDriver::executeJSONQuery(const QString &text, const QVariantMap &spec, const std::optional<QString> &schema)
{
    // The callers checked only that the key exists, so a table given as a number or null is
    // refused here.
    const QVariant tableValue = spec.value(QStringLiteral("table"));
    if (tableValue.typeId() != QMetaType::QString)
        throw operationFailed(QStringLiteral("Convex JSON query requires a 'table' field."));
    const QString table = tableValue.toString();
    const std::optional<QString> component = componentOfStatement(schema);
    const QVariant aggregateValue = spec.value(QStringLiteral("aggregate"));
    // Decides the page size alone. Whether figures are computed depends on measures, which may be
    // empty even when this is true; the query then returns documents from a single page.
    const bool hasAggregate = aggregateValue.typeId() == QMetaType::QVariantMap;

    QStringList groupBy;
    QList<AggregatedField> measures;
    if (hasAggregate) {
        const QVariantMap aggregateSpec = aggregateValue.toMap();
        // Grouping is all or nothing: a single name that is not text clears the list, and the
        // aggregate then runs without groups.
        const QVariant groups = aggregateSpec.value(QStringLiteral("groupBy"));
        if (groups.typeId() == QMetaType::QVariantList) {
            for (const QVariant &name : groups.toList())
                groupBy.append(name.toString());
            if (!std::all_of(groups.toList().cbegin(), groups.toList().cend(),
                             [](const QVariant &name) { return name.typeId() == QMetaType::QString; }))
                groupBy.clear();
        }
        const QVariant measureList = aggregateSpec.value(QStringLiteral("measures"));
        // The first pass checks the whole list before any measure is taken: one entry that is no
        // object, or one member that is not text, discards them all.
        bool allText = measureList.typeId() == QMetaType::QVariantList;
        for (const QVariant &measure : measureList.toList()) {
            allText = allText && measure.typeId() == QMetaType::QVariantMap;
            for (const QVariant &member : measure.toMap())
                allText = allText && member.typeId() == QMetaType::QString;
        }
        if (allText) {
            for (const QVariant &measure : measureList.toList()) {
                const QVariantMap object = measure.toMap();
                // An unknown function name or a missing column drops just that measure; the others
                // stay.
                const std::optional<AggregationFunction> function =
                    fromRawValue<AggregationFunction>(object.value(QStringLiteral("function")).toString());
                if (object.contains(QStringLiteral("column")) && function)
                    measures.append({object.value(QStringLiteral("column")).toString(), *function});
            }
        }
    }

    QVariantMap base = spec;
    // Joins and aggregates are worked out here after the read, so the filter builder sees the base
    // query alone. Should the trimmed object not turn into text, the original statement is used.
    base.remove(QStringLiteral("join"));
    base.remove(QStringLiteral("aggregate"));
    const QString baseText = ConvexValues::jsonText(base).value_or(text);
    const auto client = requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(component);
    const QString filters = ConvexFilterClauses::filtersArgument(baseText, std::nullopt, std::nullopt);

    // An aggregate covers every document up to the cap, read page by page.
    QVariantList documents;
    qint64 totalCount = 0;
    bool capped = false;
    std::optional<QString> cursor;
    const qint64 pageSize = hasAggregate ? aggregatePageSize : jsonQueryPageSize;
    // Without measures one page is enough and the loop ends after its first pass. With them it
    // reads on until the deployment says it is done, gives no cursor, or returns a short page.
    // These tests come before the cap test, so a table that ends exactly at the cap is not marked
    // as cut.
    do {
        const PageRead read = readPage(client, table, filters, cursor, pageSize, componentId);
        documents.append(read.documents);
        totalCount = read.totalCount;
        cursor = read.continueCursor;
        if (measures.isEmpty() || read.isDone || !cursor || read.documents.size() < pageSize)
            break;
        if (documents.size() >= aggregateDocumentCap) {
            capped = true;
            break;
        }
    } while (true);
    // Pages need not divide the cap evenly. With a cap of 10 and pages of 4, three pages give 12
    // documents, cut to 10. The flag is set again because a last page can leave the loop before
    // the cap test.
    if (documents.size() > aggregateDocumentCap) {
        documents = documents.mid(0, aggregateDocumentCap);
        capped = true;
    }

    // With measures the total is the number of documents read, otherwise the deployment's own
    // count, which may exceed this page.
    QueryResult result = pageResult(cachedSchemas(component), documents, measures.isEmpty() ? totalCount : documents.size(), table);
    QList<ConvexRawRow> rawRows;
    for (const QVariant &document : std::as_const(documents))
        rawRows.append(rawRowOf(document));
    // The join must come before the aggregate: applyJoin adds its fields to rawRows in place, and
    // the aggregate reads rawRows, so a group or measure may name a joined field such as
    // "users.name".
    if (const QVariant join = spec.value(QStringLiteral("join")); join.typeId() == QMetaType::QVariantMap)
        result = applyJoin(join.toMap(), result, rawRows, componentId);
    if (!measures.isEmpty()) {
        // Replaces the result altogether, including the joined display cells; only rawRows carries
        // over.
        result = convexAggregateRows(ConvexValues::rawRowsResult(rawRows), groupBy, measures);
        if (capped) {
            // The figures cover only the documents read: every row says so.
            QList<QueryColumnInfo> columns = result.columns();
            columns.append({QStringLiteral("_note"), QStringLiteral("text"), std::nullopt, columns.size()});
            // The column set is fixed when a builder is made, so an extra column means a new
            // result with the old cells copied over. The rows list is 0, 1, 2 and so on, which
            // keeps each row in its place.
            ConvexResultBuilder builder(columns, result.rowCount());
            QList<qint64> rows(result.rowCount());
            std::iota(rows.begin(), rows.end(), 0);
            copyCells(result, builder, rows);
            const QString note = QStringLiteral("Computed over the first %1 documents of %2; the table holds more").arg(aggregateDocumentCap).arg(table);
            for (qint64 row = 0; row < result.rowCount(); ++row)
                builder.setCell(row, columns.size() - 1, DatabaseValue::makeString(note), builder.type(QStringLiteral("text")));
            // Saved before result is overwritten, because the builder's result does not take over
            // the total.
            const qint64 groups = result.totalCount;
            result = builder.finish();
            result.totalCount = groups;
        }
    }
    return {result};
}

// Works like a left join: each row stays, and rows without a match get joined cells without a
// document behind them. The wider result is returned, while rawRows is extended in place for a
// later aggregate.
QueryResult ConvexDriver::applyJoin(const QVariantMap &join, const QueryResult &result, QList<ConvexRawRow> &rawRows,
                                    const std::optional<QString> &componentId)
{
    const QVariant field = join.value(QStringLiteral("field")), referenced = join.value(QStringLiteral("referencedTable"));
    if (field.typeId() != QMetaType::QString || referenced.typeId() != QMetaType::QString)
        throw operationFailed(QStringLiteral("Convex join requires 'field' and 'referencedTable' in the join spec."));
    const auto client = requireClient(notConnected);
    const QString referencedTable = referenced.toString();
    // Unset and empty differ: an empty includeFields list adds no columns, whereas a missing one,
    // or one with a name that is not text, leaves the choice to the first fetched document.
    std::optional<QStringList> included;
    if (const QVariant list = join.value(QStringLiteral("includeFields")); list.typeId() == QMetaType::QVariantList) {
        QStringList names;
        bool allText = true;
        for (const QVariant &name : list.toList()) {
            allText = allText && name.typeId() == QMetaType::QString;
            names.append(name.toString());
        }
        if (allText)
            included = names;
    }
    // Distinct ids in the order they first appear, so a document that many rows refer to is
    // fetched once.
    QStringList ids;
    for (const ConvexRawRow &row : std::as_const(rawRows))
        if (const std::optional<QString> id = idText(row.value(field.toString(), std::nullopt)); id && !ids.contains(*id))
            ids.append(*id);
    if (ids.isEmpty())
        return result;

    // Fetched in batches, so a join over many documents stays within one call's limits.
    constexpr qsizetype batch = 500;
    QHash<QString, QVariantMap> documents;
    std::optional<QVariantMap> firstFetched;
    // For 1200 ids the offsets are 0, 500 and 1000, with 500, 500 and 200 ids; mid() shortens the
    // last batch by itself.
    for (qsizetype offset = 0; offset < ids.size(); offset += batch) {
        const QStringList chunk = ids.mid(offset, batch);
        ConvexEncodable::List targets;
        for (const QString &id : chunk)
            targets.push_back(ConvexEncodable::Map{{"id", id.toStdString()}, {"tableName", referencedTable.toStdString()}});
        ConvexArguments arguments{{"ids", ConvexEncodable(std::move(targets))}};
        if (componentId)
            arguments.emplace("componentId", componentId->toStdString());
        const ConvexResultValue answer = waitFor(client->query(listById.toStdString(), std::move(arguments)), listById);
        // The list may come wrapped in an object under "value" or as the answer itself; both forms
        // are accepted.
        const ConvexResultValue *wrapped = answer.objectValue() ? answer["value"] : nullptr;
        const QVariant fetched = (wrapped ? *wrapped : answer).anyValue();
        // An answer in another form gives up the join and returns the rows as they came. rawRows
        // is still untouched here, as joined values are written only after all batches are in.
        if (fetched.typeId() != QMetaType::QVariantList)
            return result;
        const QVariantList list = fetched.toList();
        // Answers are paired with ids by position, so skipping an entry must not shift the rest.
        // Entries that are no object are passed over, and the smaller size guards against a short
        // answer.
        for (qsizetype k = 0; k < std::min(chunk.size(), list.size()); ++k) {
            if (list.at(k).typeId() != QMetaType::QVariantMap)
                continue;
            documents.insert(chunk.at(k), list.at(k).toMap());
            if (!firstFetched)
                firstFetched = list.at(k).toMap();
        }
    }
    QStringList joinedFields;
    if (included) {
        joinedFields = *included;
    } else if (firstFetched) {
        // The first fetched document stands for all: a field found only in later ones gets no
        // column. The id and creation time are left out unless includeFields names them.
        for (auto it = firstFetched->cbegin(); it != firstFetched->cend(); ++it)
            if (it.key() != idName && it.key() != creationTimeName)
                joinedFields.append(it.key());
    }
    QList<QueryColumnInfo> columns = result.columns();
    const qsizetype existing = columns.size();
    // The prefix keeps a joined "name" apart from the table's own, as in "users.name". The last
    // member is the column's position, read before the append.
    for (const QString &name : std::as_const(joinedFields))
        columns.append({referencedTable + u'.' + name, QStringLiteral("text"), std::nullopt, columns.size()});
    ConvexResultBuilder builder(columns, result.rowCount());
    QList<qint64> rows(result.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    copyCells(result, builder, rows);
    // Taken after the copy, and no other type is requested from the builder below, so the
    // reference into its hash stays valid through the loop.
    const QueryCellTypeRef &text = builder.type(QStringLiteral("text"));
    for (qint64 row = 0; row < result.rowCount(); ++row) {
        // Pads rawRows so that the index below exists. The reference is taken after the append,
        // which may move the list's storage.
        if (row >= rawRows.size())
            rawRows.append(ConvexRawRow());
        ConvexRawRow &raw = rawRows[row];
        const std::optional<QString> id = idText(raw.value(field.toString(), std::nullopt));
        // No id, or an id that was not fetched, gives an empty map, so each field below is looked
        // up as an invalid QVariant and the row is kept.
        const QVariantMap document = id ? documents.value(*id) : QVariantMap();
        for (qsizetype j = 0; j < joinedFields.size(); ++j) {
            const QVariant value = document.value(joinedFields.at(j));
            builder.setCell(row, existing + j,
                            ConvexResultBuilder::cellValue(ConvexValues::displayValue(value, joinedFields.at(j), QStringLiteral("text"))), text);
            // Stored under the prefixed column name, so the row's own fields are not overwritten
            // and an aggregate can refer to the name shown in the header.
            raw.insert(columns.at(existing + j).name, ConvexValues::rawDatabaseValue(value));
        }
    }
    QueryResult joined = builder.finish();
    // Joining adds columns and no rows, so the earlier total still holds and is carried over by
    // hand.
    joined.totalCount = result.totalCount;
    return joined;
}
