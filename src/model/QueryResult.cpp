#include "model/QueryResult.h"

#include "model/JsonCoding.h"
#include "model/TextEquality.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using namespace json_coding;

namespace {

// Cells of one column carry the same type part; drivers build cells one by one, so the
// constructor looks the type part up here instead of allocating one per cell.
class CellTypeCache {
public:
    QExplicitlySharedDataPointer<QueryCellType> get(const QString &dataType, const std::optional<QString> &format)
    {
        // First by the texts' storage (drivers pass the same shared texts for a column), then by content.
        Recent &recent = m_recent[recentIndex(dataType, format)];
        if (recent.type && recent.dataType.constData() == dataType.constData()
            && recent.dataType.size() == dataType.size() && formatData(recent.format) == formatData(format)
            && sameFormat(recent.format, format))
            return recent.type;
        Slot &slot = m_slots[slotIndex(dataType, format)];
        if (!(slot.type && column_map_detail::sameKey(slot.type->dataType, dataType)
              && sameFormat(slot.type->format, format))) {
            auto type = QExplicitlySharedDataPointer<QueryCellType>(new QueryCellType);
            type->dataType = dataType;
            type->format = format;
            slot.type = type;
        }
        recent.type = slot.type;
        recent.dataType = dataType;
        recent.format = format;
        return slot.type;
    }

private:
    struct Slot {
        QExplicitlySharedDataPointer<QueryCellType> type;
    };
    // The caller's texts are held, so their storage cannot be reused by other texts while compared by address.
    struct Recent {
        QExplicitlySharedDataPointer<QueryCellType> type;
        QString dataType;
        std::optional<QString> format;
    };
    static constexpr size_t slotCount = 64;
    static constexpr size_t recentCount = 256;

    static const QChar *formatData(const std::optional<QString> &format) { return format ? format->constData() : nullptr; }
    static bool sameFormat(const std::optional<QString> &a, const std::optional<QString> &b)
    {
        return a.has_value() == b.has_value() && (!a || column_map_detail::sameKey(*a, *b));
    }
    static size_t recentIndex(const QString &dataType, const std::optional<QString> &format)
    {
        const quint64 bits = quint64(quintptr(dataType.constData())) ^ (quint64(quintptr(formatData(format))) << 1);
        return size_t((bits * 0x9e3779b97f4a7c15ULL) >> 56) % recentCount;
    }
    static size_t slotIndex(const QString &dataType, const std::optional<QString> &format)
    {
        size_t h = qHash(dataType);
        if (format)
            h = hashCombine(h, qHash(*format));
        return h % slotCount;
    }
    Recent m_recent[recentCount];
    Slot m_slots[slotCount];
};

QExplicitlySharedDataPointer<QueryCellType> cellType(const QString &dataType, const std::optional<QString> &format,
                                                     const std::optional<QueryRowMetadata> &metadata)
{
    if (metadata) {
        auto type = QExplicitlySharedDataPointer<QueryCellType>(new QueryCellType);
        type->dataType = dataType;
        type->format = format;
        type->metadata = metadata;
        return type;
    }
    thread_local CellTypeCache cache;
    return cache.get(dataType, format);
}

size_t hashFieldList(const std::vector<MongoFormattedFieldPayload> &fields, size_t seed)
{
    size_t h = hashCombine(seed, fields.size());
    for (const auto &field : fields)
        h = field.hash(h);
    return h;
}

} // namespace

bool operator==(const MongoFormattedPrimitivePayload &a, const MongoFormattedPrimitivePayload &b)
{
    return canonicallyEqual(a.value, b.value) && a.colorToken == b.colorToken && a.isExpandable == b.isExpandable
        && canonicallyEqual(a.type, b.type);
}

size_t MongoFormattedPrimitivePayload::hash(size_t seed) const
{
    size_t h = hashCombine(seed, canonicalHash(value));
    h = hashCombine(h, qHash(rawValue(colorToken)));
    h = hashCombine(h, isExpandable ? 1 : 0);
    return hashCombine(h, canonicalHash(type));
}

bool operator==(const MongoFormattedFieldPayload &a, const MongoFormattedFieldPayload &b)
{
    return canonicallyEqual(a.key, b.key) && a.formattedValue == b.formattedValue && a.nestedFields == b.nestedFields;
}

size_t MongoFormattedFieldPayload::hash(size_t seed) const
{
    size_t h = hashCombine(seed, canonicalHash(key));
    h = formattedValue.hash(h);
    if (nestedFields)
        return hashFieldList(*nestedFields, hashCombine(h, 1));
    return hashCombine(h, 0);
}

bool operator==(const MongoFormattedDocumentPayload &a, const MongoFormattedDocumentPayload &b)
{
    return canonicallyEqual(a.id, b.id) && canonicallyEqual(a.jsonString, b.jsonString) && a.fields == b.fields;
}

size_t MongoFormattedDocumentPayload::hash(size_t seed) const
{
    size_t h = hashCombine(seed, canonicalHash(id));
    h = hashCombine(h, canonicalHash(jsonString));
    return hashFieldList(fields, h);
}

bool operator==(const QueryRowMetadata &a, const QueryRowMetadata &b)
{
    return a.m_storage == b.m_storage;
}

size_t QueryRowMetadata::hash(size_t seed) const
{
    const size_t h = hashCombine(seed, size_t(caseIndex()));
    if (const auto *document = documentPayload())
        return document->hash(h);
    return fieldPayload()->hash(h);
}

QueryCellTypeRef QueryRowInfo::sharedType(const QString &dataType, const std::optional<QString> &format)
{
    return cellType(dataType, format, std::nullopt);
}

QueryRowInfo::QueryRowInfo() : m_type(cellType(QString(), std::nullopt, std::nullopt)) { }

QueryRowInfo::QueryRowInfo(std::optional<DatabaseValue> &&value, const QString &dataType,
                           const std::optional<QString> &format, const std::optional<QueryRowMetadata> &metadata)
    : m_value(std::move(value)), m_type(cellType(dataType, format, metadata))
{
}

QueryRowInfo::QueryRowInfo(const std::optional<DatabaseValue> &value, const QString &dataType,
                           const std::optional<QString> &format, const std::optional<QueryRowMetadata> &metadata)
    : m_value(value), m_type(cellType(dataType, format, metadata))
{
}

QueryRowInfo QueryRowInfo::fromAny(const QVariant &input, const QString &dataType, const std::optional<QString> &format,
                                   const std::optional<QueryRowMetadata> &metadata)
{
    std::optional<DatabaseValue> value = DatabaseValue::fromAny(input);
    if (!value && input.isValid() && input.canConvert<QString>())
        value = DatabaseValue::makeString(input.toString());
    return QueryRowInfo(std::move(value), dataType, format, metadata);
}

QStringList QueryResult::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const QueryColumnInfo &column : columns)
        names.append(column.name);
    return names;
}

const QueryRowInfo *QueryResult::cell(qint64 rowIndex, const QString &columnName) const
{
    if (rowIndex < 0 || rowIndex >= rows.size())
        return nullptr;
    qsizetype hint = -1;
    if (const QueryColumnInfo *info = column(columnName))
        hint = qsizetype(info->index);
    return rows.at(qsizetype(rowIndex)).find(columnName, hint);
}

const QueryColumnInfo *QueryResult::column(const QString &name) const
{
    for (const QueryColumnInfo &info : columns) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

void appendRowsInStretches(QueryResult &result, qint64 rowCount, qint64 cellCount,
                           const std::function<void(qint64, qint64, QList<QueryRowMap> &, QList<QueryRawRowMap> &)> &build)
{
    if (rowCount <= 0)
        return;
    // Below this many cells a thread costs more than it saves.
    constexpr qint64 parallelCells = 200000;
    const int threadCount = cellCount < parallelCells
        ? 1
        : int(std::clamp<qint64>(qint64(std::thread::hardware_concurrency()), 1, std::min<qint64>(4, rowCount)));
    if (threadCount == 1) {
        result.rows.reserve(result.rows.size() + rowCount);
        result.rawRows.reserve(result.rawRows.size() + rowCount);
        build(0, rowCount, result.rows, result.rawRows);
        return;
    }
    std::vector<QList<QueryRowMap>> rowParts(static_cast<size_t>(threadCount));
    std::vector<QList<QueryRawRowMap>> rawParts(static_cast<size_t>(threadCount));
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threadCount));
    std::vector<std::thread> threads;
    const qint64 stretch = (rowCount + threadCount - 1) / threadCount;
    for (int t = 0; t < threadCount; ++t) {
        const qint64 first = std::min(rowCount, t * stretch), last = std::min(rowCount, (t + 1) * stretch);
        threads.emplace_back([&, t, first, last] {
            try {
                rowParts[size_t(t)].reserve(last - first);
                rawParts[size_t(t)].reserve(last - first);
                build(first, last, rowParts[size_t(t)], rawParts[size_t(t)]);
            } catch (...) {
                failures[size_t(t)] = std::current_exception();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    result.rows.reserve(result.rows.size() + rowCount);
    result.rawRows.reserve(result.rawRows.size() + rowCount);
    for (int t = 0; t < threadCount; ++t) {
        for (QueryRowMap &row : rowParts[size_t(t)])
            result.rows.append(std::move(row));
        for (QueryRawRowMap &raw : rawParts[size_t(t)])
            result.rawRows.append(std::move(raw));
    }
}

std::optional<DatabaseRecordID> DatabaseRecordID::forRow(qint64 rowIndex, const QueryResult &result)
{
    if (rowIndex < 0 || rowIndex >= result.rows.size())
        return std::nullopt;
    const QueryRowMap &row = result.rows.at(qsizetype(rowIndex));
    auto identity = [&row](const QString &name) -> std::optional<DatabaseRecordID> {
        const QueryRowInfo *cell = row.find(name);
        if (cell && cell->value())
            return DatabaseRecordID{name, *cell->value()};
        return std::nullopt;
    };
    if (auto id = identity(QStringLiteral("_id")))
        return id;
    if (auto id = identity(QStringLiteral("id")))
        return id;
    if (!result.columns.isEmpty())
        return identity(result.columns.first().name);
    return std::nullopt;
}

Json DatabaseRecordID::toJson() const
{
    Json json = Json::object();
    json["columnName"] = toStd(columnName);
    json["value"] = value.toJson();
    return json;
}

DatabaseRecordID DatabaseRecordID::fromJson(const Json &json)
{
    const QString columnName = decodeString(requireKey(json, QStringLiteral("columnName"), {}),
                                            {QStringLiteral("columnName")});
    const Json &coded = requireKey(json, QStringLiteral("value"), {});
    return DatabaseRecordID{columnName, DatabaseValue::fromJson(coded)};
}

bool operator==(const DatabaseRecordID &a, const DatabaseRecordID &b)
{
    return canonicallyEqual(a.columnName, b.columnName) && a.value == b.value;
}

size_t DatabaseRecordID::hash(size_t seed) const
{
    return value.hash(hashCombine(seed, canonicalHash(columnName)));
}
