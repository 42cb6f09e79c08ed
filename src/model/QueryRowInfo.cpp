#include "model/QueryRowInfo.h"

#include "model/ColumnMap.h"
#include "model/TextEquality.h"

#include <QHash>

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
