/*
 * Builds result cells and gives their document metadata value equality with matching hashes. Each
 * payload compares its own members and hashes them in a fixed order, passing the running hash on
 * as the next seed, so documents, fields and nested fields chain into one number. Texts go through
 * canonicallyEqual and canonicalHash as a pair; a member added to one side of a type has to be
 * weighed for the other, since equal values must hash alike.
 */
#include "model/QueryRowInfo.h"

#include "model/TextEquality.h"

#include <QHash>

namespace {

QueryCellTypeRef cellType(const QString &dataType, const std::optional<QString> &format,
                          const std::optional<QueryRowMetadata> &metadata)
{
    auto type = QueryCellTypeRef(new QueryCellType);
    type->dataType = dataType;
    type->format = format;
    type->metadata = metadata;
    return type;
}

size_t hashFieldList(const std::vector<MongoFormattedFieldPayload> &fields, size_t seed)
{
    // The length goes in before the elements, and chaining makes the result depend on their order,
    // as vector equality does.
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
    // The 1 or 0 keeps an absent list apart from an empty one, which == also treats as different:
    // absent ends with 0, while empty mixes in 1 and then its length 0.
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
    // Not null here, because the variant has just two cases; a third would need its own branch.
    return fieldPayload()->hash(h);
}

QueryCellTypeRef QueryRowInfo::sharedType(const QString &dataType, const std::optional<QString> &format)
{
    return cellType(dataType, format, std::nullopt);
}

// Even an empty cell allocates a type part, since dataType(), format() and metadata() dereference
// m_type unchecked.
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
    // An invalid input stays absent instead of turning into an empty string.
    if (!value && input.isValid() && input.canConvert<QString>())
        value = DatabaseValue::makeString(input.toString());
    return QueryRowInfo(std::move(value), dataType, format, metadata);
}
