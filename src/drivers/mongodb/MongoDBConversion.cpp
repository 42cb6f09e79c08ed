/*
 * Translates between BSON and DatabaseValue in both directions and builds the filters, updates and
 * grid rows of the MongoDB driver. Reading goes through the recursive convert and writing through
 * the recursive append, both counting depth from 0 against one limit. A DatabaseValue keeps less
 * than BSON does (integer width, field order), so a stored document is addressed and changed
 * through its own BSON: a broad filter finds candidates, the converted _id is compared, and the
 * write then names the stored bytes. makeUpdate compares the stored document with the edit and
 * gives an empty update when they agree.
 */
#include "drivers/mongodb/MongoDBConversion.h"

#include "drivers/mongodb/BSONDecimal128.h"
#include "drivers/mongodb/MongoError.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Bounds the recursion of both convert and append, so that deeply nested input ends in a refusal
// instead of exhausting the stack.
constexpr int maxConversionDepth = 200;

// Takes the length from the iterator rather than searching for the terminating zero byte, and
// decodes the name as UTF-8.
QString keyText(const bson_iter_t &iter)
{
    return QString::fromUtf8(bson_iter_key(&iter), qsizetype(bson_iter_key_len(&iter)));
}

// Opens an embedded document or array for iteration. False for other types, and for bytes that
// cannot be a document; child is then not to be read.
bool childDocument(const bson_iter_t &constIter, bson_t *child)
{
    bson_iter_t iter = constIter;
    uint32_t length = 0;
    const uint8_t *data = nullptr;
    if (BSON_ITER_HOLDS_ARRAY(&iter))
        bson_iter_array(&iter, &length, &data);
    else if (BSON_ITER_HOLDS_DOCUMENT(&iter))
        bson_iter_document(&iter, &length, &data);
    else
        return false;
    // child only borrows the bytes: it needs no bson_destroy, and it must not be used after the
    // document that iter walks has been freed.
    return bson_init_static(child, data, length);
}

// Nothing (nullopt) means that the BSON type has no DatabaseValue form, which differs from a
// DatabaseValue holding null. Containers call this again for their content with depth + 1.
std::optional<DatabaseValue> convert(const bson_iter_t *value, int depth)
{
    if (!value)
        return DatabaseValue::makeNull();
    // Works on a copy, so the position of the caller's iterator stays where it was in its own
    // loop.
    bson_iter_t iter = *value;
    switch (bson_iter_type(&iter)) {
    case BSON_TYPE_OID: {
        // 24 hex digits and the terminating zero byte that bson_oid_to_string writes.
        char hex[25];
        bson_oid_to_string(bson_iter_oid(&iter), hex);
        return DatabaseValue::makeObjectID(QString::fromLatin1(hex));
    }
    case BSON_TYPE_UTF8: {
        uint32_t length = 0;
        const char *text = bson_iter_utf8(&iter, &length);
        return DatabaseValue::makeString(QString::fromUtf8(text, qsizetype(length)));
    }
    // Both integer widths become the same kind of value, so the stored width is lost here;
    // appendAsStoredType brings it back on an update.
    case BSON_TYPE_INT64:
        return DatabaseValue::makeInt(bson_iter_int64(&iter));
    case BSON_TYPE_INT32:
        return DatabaseValue::makeInt(bson_iter_int32(&iter));
    case BSON_TYPE_DOUBLE:
        return DatabaseValue::makeDouble(bson_iter_double(&iter));
    case BSON_TYPE_BOOL:
        return DatabaseValue::makeBool(bson_iter_bool(&iter));
    case BSON_TYPE_DATE_TIME:
        // BSON counts milliseconds from 1970, DatabaseValue counts seconds from its own reference
        // date. 1500 ms becomes 1.5 s less the offset; append adds the offset again and returns to
        // 1500.
        return DatabaseValue::makeDate(double(bson_iter_date_time(&iter)) / 1000.0 - DatabaseValue::referenceDateOffset);
    case BSON_TYPE_DECIMAL128: {
        bson_decimal128_t decimal;
        if (!bson_iter_decimal128(&iter, &decimal))
            return std::nullopt;
        return DatabaseValue::makeDecimalString(decimal128Description(decimal));
    }
    case BSON_TYPE_BINARY: {
        // Kept as data or UUID so that a write gives the same binary back.
        bson_subtype_t subtype = BSON_SUBTYPE_BINARY;
        uint32_t length = 0;
        const uint8_t *data = nullptr;
        bson_iter_binary(&iter, &subtype, &length, &data);
        // The QByteArray copies the bytes, since data points into the document being read.
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
        // Requires exactly 16 bytes as well as the subtype. A binary marked as UUID with another
        // length falls through to the nullopt below, as do the remaining subtypes.
        if (subtype == BSON_SUBTYPE_UUID && bytes.size() == 16)
            return DatabaseValue::makeUuid(QUuid::fromRfc4122(bytes));
        if (subtype == BSON_SUBTYPE_BINARY)
            return DatabaseValue::makeData(bytes);
        return std::nullopt;
    }
    case BSON_TYPE_NULL:
        return DatabaseValue::makeNull();
    case BSON_TYPE_ARRAY: {
        bson_t child;
        // A container at depths 0 to 199 is opened; one at depth 200 gives nothing. A plain value
        // at depth 200 still converts, as only containers are checked.
        if (depth >= maxConversionDepth || !childDocument(iter, &child))
            return std::nullopt;
        DatabaseValueArray elements;
        bson_iter_t element;
        if (bson_iter_init(&element, &child)) {
            while (bson_iter_next(&element)) {
                // An element without a DatabaseValue form is left out and the later ones move up:
                // of three elements whose second cannot be converted, the result holds the first
                // and the third.
                if (auto converted = convert(&element, depth + 1))
                    elements.append(*converted);
            }
        }
        return DatabaseValue::makeArray(std::move(elements));
    }
    case BSON_TYPE_DOCUMENT: {
        bson_t child;
        if (depth >= maxConversionDepth || !childDocument(iter, &child))
            return std::nullopt;
        DatabaseValueObject members;
        bson_iter_t member;
        if (bson_iter_init(&member, &child)) {
            while (bson_iter_next(&member)) {
                auto converted = convert(&member, depth + 1);
                // Unlike an array, a document fails as a whole when one member cannot be
                // converted, and so does each document around it.
                if (!converted)
                    return std::nullopt;
                members.insert(keyText(member), *converted);
            }
        }
        return DatabaseValue::makeObject(std::move(members));
    }
    default:
        return std::nullopt;
    }
}

// The common exit for values that cannot be written. Being noreturn, it lets the code after a
// failed check rely on the checked condition.
[[noreturn]] void invalidData()
{
    throw MongoError(MongoError::Kind::invalidData);
}

// Writes one field, calling itself for the content of arrays and objects. It throws MongoError on
// a bad key, too much nesting, or text that does not parse as its kind; parent may by then hold
// earlier fields, so a caller drops it on a throw.
void append(bson_t *parent, const QByteArray &key, const DatabaseValue &value, int depth)
{
    const char *field = key.constData();
    const int length = int(key.size());
    // BSON names end at a zero byte, so one inside the key would cut the name short. Depth 200 is
    // still accepted here and 201 is refused.
    if (key.contains('\0') || depth > maxConversionDepth)
        invalidData();
    switch (value.kind()) {
    case DatabaseValue::Kind::Null:
        bson_append_null(parent, field, length);
        return;
    case DatabaseValue::Kind::Bool:
        bson_append_bool(parent, field, length, value.toBool());
        return;
    // Integers are written with 64 bits whatever their size. An update that should keep a 32-bit
    // field goes through appendAsStoredType first.
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64:
        bson_append_int64(parent, field, length, value.toInteger());
        return;
    case DatabaseValue::Kind::Double:
        bson_append_double(parent, field, length, value.toDouble());
        return;
    case DatabaseValue::Kind::String: {
        const QByteArray text = value.text().toUtf8();
        bson_append_utf8(parent, field, length, text.constData(), int(text.size()));
        return;
    }
    // Rounds to the nearest millisecond instead of truncating: the sum of seconds and offset may
    // land just below a whole number, as 1233.9999 for 1234, and would lose a millisecond.
    case DatabaseValue::Kind::Date:
        bson_append_date_time(parent, field, length,
                              std::llround((value.dateSeconds() + DatabaseValue::referenceDateOffset) * 1000.0));
        return;
    case DatabaseValue::Kind::Data: {
        const QByteArray bytes = value.toData();
        bson_append_binary(parent, field, length, BSON_SUBTYPE_BINARY,
                           reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
        return;
    }
    case DatabaseValue::Kind::Uuid: {
        const QByteArray bytes = value.toUuid().toRfc4122();
        bson_append_binary(parent, field, length, BSON_SUBTYPE_UUID,
                           reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
        return;
    }
    case DatabaseValue::Kind::DecimalString: {
        UInt128 bits;
        // The parser's own exception is turned into MongoError invalidData, the one type of
        // failure that this function raises itself.
        try {
            bits = BSONDecimal128::parse(value.text());
        } catch (const BSONErrorProtocol &) {
            invalidData();
        }
        bson_decimal128_t decimal;
        decimal.high = bits.high;
        decimal.low = bits.low;
        bson_append_decimal128(parent, field, length, &decimal);
        return;
    }
    case DatabaseValue::Kind::ObjectID: {
        const QByteArray hex = value.text().toLatin1();
        if (hex.isEmpty())
            return; // a row without an ObjectId _id: the server or the client makes one
        // bson_oid_init_from_string does not report bad input, so the length and the digits are
        // checked before it runs.
        if (hex.size() != 24 || !bson_oid_is_valid(hex.constData(), 24))
            invalidData();
        bson_oid_t oid;
        bson_oid_init_from_string(&oid, hex.constData());
        bson_append_oid(parent, field, length, &oid);
        return;
    }
    case DatabaseValue::Kind::Array: {
        bson_t child;
        // The child is written into the parent's own buffer. Nothing else may be appended to
        // parent until bson_append_array_end has closed it.
        bson_append_array_begin(parent, field, length, &child);
        const DatabaseValueArray &elements = value.toArray();
        // BSON stores an array as a document whose names are the decimal positions "0", "1", "2"
        // and so on.
        for (qsizetype i = 0; i < elements.size(); ++i)
            append(&child, QByteArray::number(i), elements.at(i), depth + 1);
        bson_append_array_end(parent, &child);
        return;
    }
    case DatabaseValue::Kind::Object: {
        bson_t child;
        bson_append_document_begin(parent, field, length, &child);
        const DatabaseValueObject &members = value.toObject();
        // Members go out in the order of the DatabaseValueObject, which need not be the order of
        // the document they were read from.
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            append(&child, it.key().toUtf8(), it.value(), depth + 1);
        bson_append_document_end(parent, &child);
        return;
    }
    }
}

// Same BSON type and the same bytes.
bool sameValue(const bson_iter_t &a, const bson_iter_t &b)
{
    if (bson_iter_type(&a) != bson_iter_type(&b))
        return false;
    // Each value is copied under the same one-letter name, so the byte comparison sees type and
    // content but not the fields' original names.
    bson_t first = BSON_INITIALIZER;
    bson_t second = BSON_INITIALIZER;
    bson_append_iter(&first, "v", 1, &a);
    bson_append_iter(&second, "v", 1, &b);
    const bool same = first.len == second.len && memcmp(bson_get_data(&first), bson_get_data(&second), first.len) == 0;
    bson_destroy(&first);
    bson_destroy(&second);
    return same;
}

// A changed cell often arrives as text (the grid edits text): it keeps the stored field's
// number, boolean or decimal type when the text reads as one.
bool appendAsStoredType(bson_t *set, const QByteArray &key, const DatabaseValue &value, const bson_iter_t &stored)
{
    const char *field = key.constData();
    const int length = int(key.size());
    const bson_type_t type = bson_iter_type(&stored);
    if (value.kind() == DatabaseValue::Kind::Int || value.kind() == DatabaseValue::Kind::Int64) {
        const qint64 number = value.toInteger();
        // A stored 32-bit field stays 32-bit while the number fits: 7 is written as int32, whereas
        // 3000000000 exceeds 2147483647 and is left to append, which writes int64.
        if (type == BSON_TYPE_INT32 && number >= std::numeric_limits<qint32>::min()
            && number <= std::numeric_limits<qint32>::max())
            return bson_append_int32(set, field, length, qint32(number));
        if (type == BSON_TYPE_DOUBLE)
            return bson_append_double(set, field, length, double(number));
        // Also the way out for a stored int64, since append writes that type for integers anyway.
        return false;
    }
    if (value.kind() != DatabaseValue::Kind::String)
        return false;
    // Only the text that is parsed is trimmed. When it does not parse, the caller stores the value
    // as typed, spaces included.
    const QString text = value.text().trimmed();
    bool ok = false;
    switch (type) {
    // With a stored 5, the text "12" becomes the number 12, while "12.5" or "abc" fails toInt and
    // ends up stored as a string.
    case BSON_TYPE_INT32: {
        const int number = text.toInt(&ok);
        return ok && bson_append_int32(set, field, length, number);
    }
    case BSON_TYPE_INT64: {
        const qint64 number = text.toLongLong(&ok);
        return ok && bson_append_int64(set, field, length, number);
    }
    case BSON_TYPE_DOUBLE: {
        const double number = text.toDouble(&ok);
        return ok && bson_append_double(set, field, length, number);
    }
    // Matches the two lower-case words only; "True" or "1" is stored as text.
    case BSON_TYPE_BOOL:
        if (text == QStringLiteral("true") || text == QStringLiteral("false"))
            return bson_append_bool(set, field, length, text == QStringLiteral("true"));
        return false;
    case BSON_TYPE_DECIMAL128: {
        // Text that is no decimal is not an error here, unlike in append: the field then becomes a
        // string.
        try {
            const UInt128 bits = BSONDecimal128::parse(text);
            bson_decimal128_t decimal;
            decimal.high = bits.high;
            decimal.low = bits.low;
            return bson_append_decimal128(set, field, length, &decimal);
        } catch (const BSONErrorProtocol &) {
            return false;
        }
    }
    default:
        return false;
    }
}

// The update document from $set and $unset, either of which may be empty.
BsonDocument combine(const bson_t *set, const bson_t *unset)
{
    // An operator without fields is left out. When both are empty the result is an empty document,
    // which updateDocument takes as "nothing to write".
    BsonDocument update = makeBsonDocument();
    if (!bson_empty(set))
        BSON_APPEND_DOCUMENT(update.get(), "$set", set);
    if (!bson_empty(unset))
        BSON_APPEND_DOCUMENT(update.get(), "$unset", unset);
    return update;
}

[[noreturn]] void idChanged()
{
    throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The _id of a document cannot be changed"));
}

} // namespace

// Starts the depth count at 0; the nested calls inside convert raise it.
std::optional<DatabaseValue> MongoDBConversion::convertBSONValue(const bson_iter_t *value)
{
    return convert(value, 0);
}

void MongoDBConversion::appendValue(bson_t *parent, const QString &key, const DatabaseValue &value)
{
    append(parent, key.toUtf8(), value, 0);
}

namespace {

// Whether the value holds a document of more than one field, whose order the value lost.
bool fieldOrderMatters(const DatabaseValue &value)
{
    if (value.kind() == DatabaseValue::Kind::Array) {
        const DatabaseValueArray &elements = value.toArray();
        return std::any_of(elements.begin(), elements.end(), fieldOrderMatters);
    }
    if (value.kind() != DatabaseValue::Kind::Object)
        return false;
    const DatabaseValueObject &members = value.toObject();
    return members.size() > 1 || std::any_of(members.begin(), members.end(), fieldOrderMatters);
}

// One equality per field reached through documents only. An array holding order-bound
// documents, or a field whose name a path cannot carry, is left to the client's check.
void appendFieldConditions(bson_t *filter, const QByteArray &path, const DatabaseValue &value)
{
    // For the id {"a":1,"b":{"c":2,"d":3}} the filter becomes {"_id.a":1,"_id.b.c":2,"_id.b.d":3}:
    // "a" has no order to lose and is appended whole, "b" is taken apart once more.
    if (!fieldOrderMatters(value)) {
        append(filter, path, value, 0);
        return;
    }
    if (value.kind() != DatabaseValue::Kind::Object)
        return;
    const DatabaseValueObject &members = value.toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        // In a filter a dot separates path steps and a leading $ marks an operator, so such a name
        // would ask for something else. Skipping it only widens the set of candidates.
        if (member.key().isEmpty() || member.key().contains(QLatin1Char('.')) || member.key().startsWith(QLatin1Char('$')))
            continue;
        appendFieldConditions(filter, path + '.' + member.key().toUtf8(), member.value());
    }
}

} // namespace

BsonDocument MongoDBConversion::idCandidateFilter(const DatabaseValue &id)
{
    // append leaves an empty ObjectID out, and a filter without conditions would select every
    // document of the collection.
    if (id.kind() == DatabaseValue::Kind::ObjectID && id.text().isEmpty())
        invalidData();
    BsonDocument filter = makeBsonDocument();
    // This branch may return fewer conditions than the id has, even none. That is allowed because
    // storedDocument checks each candidate with storedIdEquals before using it.
    if (fieldOrderMatters(id)) {
        appendFieldConditions(filter.get(), QByteArrayLiteral("_id"), id);
        return filter;
    }
    append(filter.get(), QByteArrayLiteral("_id"), id, 0);
    // The exact filter has no later narrowing of its own, so it must never leave here empty.
    if (bson_empty(filter.get()))
        invalidData();
    return filter;
}

bool MongoDBConversion::storedIdEquals(const bson_t *document, const DatabaseValue &id)
{
    bson_iter_t iter;
    // Compares after conversion, so an _id stored as a 32-bit 5 equals the value 5 from the grid.
    // A document without _id, or with one that cannot be converted, does not match.
    return bson_iter_init_find(&iter, document, "_id") && convert(&iter, 0) == std::optional<DatabaseValue>(id);
}

BsonDocument MongoDBConversion::storedIdFilter(const bson_t *document)
{
    BsonDocument filter = makeBsonDocument();
    bson_iter_t iter;
    if (!bson_iter_init_find(&iter, document, "_id"))
        invalidData();
    // Copies type, width and field order from the stored field. The filter owns its bytes, so the
    // document may be freed afterwards, as deleteDocument does.
    bson_append_iter(filter.get(), "_id", 3, &iter);
    return filter;
}

BsonDocument MongoDBConversion::makeUpdate(const bson_t *original, const DatabaseValueMap &changes,
                                           const QString &documentKey)
{
    bson_t set = BSON_INITIALIZER;
    bson_t unset = BSON_INITIALIZER;
    // Frees both documents on each way out, including the exceptions of idChanged, append and the
    // Extended JSON parser.
    struct Cleanup {
        bson_t *a;
        bson_t *b;
        ~Cleanup()
        {
            bson_destroy(a);
            bson_destroy(b);
        }
    } cleanup{&set, &unset};

    const DatabaseValue *edited = changes.find(documentKey);
    // With a whole edited document present, other entries of changes are not looked at.
    if (edited && edited->kind() == DatabaseValue::Kind::String) {
        const BsonDocument document = ExtendedJSON::parseDocument(edited->text());
        // The last occurrence of a repeated name counts. (bson_iter_t is over-aligned: no containers.)
        std::vector<QByteArray> names;
        // First pass: each field name once, in order of first appearance.
        bson_iter_t iter;
        bson_iter_init(&iter, document.get());
        while (bson_iter_next(&iter)) {
            const QByteArray name(bson_iter_key(&iter), qsizetype(bson_iter_key_len(&iter)));
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        for (const QByteArray &name : names) {
            bson_iter_t value{};
            bson_iter_t candidate;
            // Second pass: runs to the end without stopping, so the last match stays in value.
            // {"a":1,"a":2} leaves the iterator on 2. The name came from this document, so a match
            // is certain.
            bson_iter_init(&candidate, document.get());
            while (bson_iter_next(&candidate)) {
                if (name == QByteArray(bson_iter_key(&candidate), qsizetype(bson_iter_key_len(&candidate))))
                    value = candidate;
            }
            bson_iter_t stored;
            const bool present = bson_iter_init_find_w_len(&stored, original, name.constData(), int(name.size()));
            if (name == "_id") {
                // The _id must be present in the stored document and equal byte for byte; even the
                // same number in another width counts as a change. An edit that leaves _id out is
                // accepted, and the field stays as stored.
                if (!present || !sameValue(stored, value))
                    idChanged();
                continue;
            }
            // Leaving equal fields out keeps the write small and does not overwrite what someone
            // else changed in them since the read.
            if (present && sameValue(stored, value))
                continue;
            bson_append_iter(&set, name.constData(), int(name.size()), &value);
        }
        bson_iter_t stored;
        bson_iter_init(&stored, original);
        while (bson_iter_next(&stored)) {
            const QByteArray name(bson_iter_key(&stored), qsizetype(bson_iter_key_len(&stored)));
            // Stored names missing from the edit are removed. From {"_id":1,"a":1,"b":2} to
            // {"_id":1,"a":1,"c":3} the update is $set {"c":3} and $unset {"b":""}; the server
            // ignores the value given to $unset.
            if (name != "_id" && std::find(names.begin(), names.end(), name) == names.end())
                bson_append_utf8(&unset, name.constData(), int(name.size()), "", 0);
        }
        return combine(&set, &unset);
    }

    // Field by field: only named fields are considered, so $unset stays empty on this path.
    for (const auto &[key, value] : changes) {
        const QByteArray name = key.toUtf8();
        bson_iter_t stored;
        const bool present = bson_iter_init_find_w_len(&stored, original, name.constData(), int(name.size()));
        if (present) {
            // Compared as DatabaseValues, because the change itself came in that form. An
            // untouched 32-bit number therefore counts as equal and is not rewritten.
            const std::optional<DatabaseValue> current = convert(&stored, 0);
            if (current && *current == value)
                continue;
        }
        // Tested after the comparison: an _id sent along unchanged has already been skipped, and
        // one that differs is refused.
        if (name == "_id")
            idChanged();
        // The stored type has the first try; append is the fallback and covers new fields, too.
        if (present && appendAsStoredType(&set, name, value, stored))
            continue;
        append(&set, name, value, 0);
    }
    return combine(&set, &unset);
}

// payload must describe the same document, because its field list is read in step with the BSON
// fields below.
QueryRowCells MongoDBConversion::makeDocumentRow(const MongoFormattedDocumentPayload &payload, const bson_t *document)
{
    QueryRowCells row;
    row.insert(QStringLiteral("__formattedDocument"),
               QueryRowInfo(DatabaseValue::makeString(payload.jsonString), QStringLiteral("FormattedDocument"),
                            std::nullopt, QueryRowMetadata::mongoDocument(payload)));

    // The real _id, whatever its type, so that writes address exactly this document.
    DatabaseValue idValue = DatabaseValue::makeObjectID(payload.id);
    QString idType = QStringLiteral("ObjectId");
    bson_iter_t iter;
    // An ObjectId _id is covered by the defaults above. Another type replaces them if it converts
    // to something other than null; otherwise the payload's id and the word "ObjectId" remain.
    if (bson_iter_init_find(&iter, document, "_id") && !BSON_ITER_HOLDS_OID(&iter)) {
        const std::optional<DatabaseValue> converted = convert(&iter, 0);
        if (converted && !converted->isNull()) {
            idValue = *converted;
            for (const MongoFormattedFieldPayload &field : payload.fields) {
                if (field.key == QStringLiteral("_id")) {
                    idType = field.formattedValue.type;
                    break;
                }
            }
        }
    }
    row.insert(QStringLiteral("_id"), QueryRowInfo(idValue, idType));

    // Each field's value, with its display form (the payload lists the fields in document order).
    if (bson_iter_init(&iter, document)) {
        size_t index = 0;
        while (bson_iter_next(&iter)) {
            // The index moves on for each field, _id included, so that value and display form stay
            // paired after the _id has been skipped.
            const MongoFormattedFieldPayload &field = payload.fields.at(index++);
            if (field.key == QStringLiteral("_id"))
                continue;
            // A field whose type has no DatabaseValue form still gets its cell: the value is
            // absent, but type word and display form are there.
            row.insert(keyText(iter), QueryRowInfo(convert(&iter, 0), field.formattedValue.type, std::nullopt,
                                                   QueryRowMetadata::mongoField(field)));
        }
    }
    return row;
}

QString MongoDBConversion::bsonTypeName(const bson_iter_t &value)
{
    // Both integer widths share the word "Number", while doubles have their own. Types not listed,
    // decimals and binaries among them, are reported as "Unknown".
    bson_iter_t iter = value;
    switch (bson_iter_type(&iter)) {
    case BSON_TYPE_OID: return QStringLiteral("ObjectId");
    case BSON_TYPE_UTF8: return QStringLiteral("String");
    case BSON_TYPE_INT32:
    case BSON_TYPE_INT64: return QStringLiteral("Number");
    case BSON_TYPE_DOUBLE: return QStringLiteral("Double");
    case BSON_TYPE_BOOL: return QStringLiteral("Boolean");
    case BSON_TYPE_DATE_TIME: return QStringLiteral("Date");
    case BSON_TYPE_ARRAY: return QStringLiteral("Array");
    case BSON_TYPE_DOCUMENT: return QStringLiteral("Object");
    case BSON_TYPE_NULL: return QStringLiteral("Null");
    default: return QStringLiteral("Unknown");
    }
}
