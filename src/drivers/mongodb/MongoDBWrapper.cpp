/*
 * Turns BSON values into display payloads: a text, a colour token, a type label and whether the
 * value can be expanded. A document's top-level fields go one by one to formatFieldAt, which takes
 * the value's own text from formatPrimitive and calls itself for the entries of arrays and
 * objects. Iterators are copied before they are read, so the caller's position does not move.
 * Child documents are views into the parent's bytes, which therefore have to outlive the
 * formatting.
 */
#include "drivers/mongodb/MongoDBWrapper.h"

#include "drivers/mongodb/BSONDecimal128.h"
#include "drivers/mongodb/ExtendedJSON.h"

#include <QDateTime>
#include <QUuid>

#include <cmath>

namespace {

// Deeper nesting is shown without its inner fields.
constexpr int maxFieldDepth = 200;

using Token = MongoFormattedColorToken;

MongoFormattedPrimitivePayload primitive(QString value, Token token, const char *type, bool expandable = false)
{
    MongoFormattedPrimitivePayload payload;
    payload.value = std::move(value);
    payload.colorToken = token;
    payload.isExpandable = expandable;
    payload.type = QString::fromLatin1(type);
    return payload;
}

// A quoted, backslash-escaped literal for the plain descriptions.
QString literal(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// The length is passed on, so text with a zero byte inside is kept whole instead of ending there.
QString utf8(const char *data, uint32_t length)
{
    return QString::fromUtf8(data, qsizetype(length));
}

// Points child at the bytes of an array or object without copying them, so child is valid only as
// long as the value's document. The result is false for any other type, and when libbson does not
// accept the bytes as a document.
bool childDocument(const bson_iter_t *value, bson_t *child, bool *isArray)
{
    bson_iter_t iter = *value;
    uint32_t length = 0;
    const uint8_t *data = nullptr;
    *isArray = BSON_ITER_HOLDS_ARRAY(&iter);
    if (*isArray)
        bson_iter_array(&iter, &length, &data);
    else if (BSON_ITER_HOLDS_DOCUMENT(&iter))
        bson_iter_document(&iter, &length, &data);
    else
        return false;
    return bson_init_static(child, data, length);
}

// The depth is that of the field itself: 1 for a top-level field and one more for each array or
// object around it. An array's entries come out as fields too, with the keys BSON gives them, "0",
// "1" and so on.
MongoFormattedFieldPayload formatFieldAt(const QString &key, const bson_iter_t *value, int depth)
{
    MongoFormattedFieldPayload field;
    field.key = key;
    field.formattedValue = MongoDBWrapper::formatPrimitive(value);
    bson_t child;
    bool isArray = false;
    if (value && childDocument(value, &child, &isArray)) {
        std::vector<MongoFormattedFieldPayload> nested;
        bson_iter_t iter;
        // Bounds the recursion: a container at depth 199 is still opened, one at depth 200 is not.
        if (depth < maxFieldDepth && bson_iter_init(&iter, &child)) {
            while (bson_iter_next(&iter))
                nested.push_back(formatFieldAt(utf8(bson_iter_key(&iter), bson_iter_key_len(&iter)), &iter, depth + 1));
        }
        // Assigned even when the list is empty, as for an empty object or one at the depth limit;
        // a scalar's nestedFields is left untouched.
        field.nestedFields = std::move(nested);
    }
    return field;
}

QString binaryText(const bson_iter_t &constIter)
{
    bson_iter_t iter = constIter;
    bson_subtype_t subtype = BSON_SUBTYPE_BINARY;
    uint32_t length = 0;
    const uint8_t *data = nullptr;
    bson_iter_binary(&iter, &subtype, &length, &data);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
    // The older UUID subtype 3 does not match here and is shown as userDefined(3). The size is
    // tested first because fromRfc4122 needs exactly 16 bytes.
    if (subtype == BSON_SUBTYPE_UUID) {
        if (bytes.size() != 16)
            return QStringLiteral("Invalid UUID");
        return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
    }
    QString name;
    switch (int(subtype)) {
    case 0: name = QStringLiteral("generic"); break;
    case 1: name = QStringLiteral("function"); break;
    case 5: name = QStringLiteral("md5"); break;
    default: name = QStringLiteral("userDefined(%1)").arg(int(subtype) & 0xFF);
    }
    return QStringLiteral("Binary.createFromBase64(") + QString::fromLatin1(bytes.toBase64()) + QStringLiteral(",  ")
        + name + QLatin1Char(')');
}

} // namespace

MongoFormattedDocumentPayload MongoDBWrapper::formatDocument(const bson_t *document)
{
    MongoFormattedDocumentPayload payload;
    bson_iter_t iter;
    // Only an ObjectId fills the id; a document whose _id has another type, or that has none,
    // keeps the default. The buffer holds 24 hexadecimal digits and the terminator.
    if (bson_iter_init_find(&iter, document, "_id") && BSON_ITER_HOLDS_OID(&iter)) {
        char hex[25];
        bson_oid_to_string(bson_iter_oid(&iter), hex);
        payload.id = QString::fromLatin1(hex);
    }
    if (bson_iter_init(&iter, document)) {
        while (bson_iter_next(&iter))
            payload.fields.push_back(formatFieldAt(utf8(bson_iter_key(&iter), bson_iter_key_len(&iter)), &iter, 1));
    }
    payload.jsonString = ExtendedJSON::formatDocument(document, false, std::nullopt, 1, false, 2);
    return payload;
}

// Takes the same walk as the fields of a whole document, counted as top level, so the depth limit
// is the same. A null value gives a "null" text and no nested fields.
MongoFormattedFieldPayload MongoDBWrapper::formatField(const QString &key, const bson_iter_t *value)
{
    return formatFieldAt(key, value, 1);
}

MongoFormattedPrimitivePayload MongoDBWrapper::formatPrimitive(const bson_iter_t *value)
{
    // An absent field gets the same payload as a stored null, so the two cannot be told apart
    // afterwards.
    if (!value)
        return primitive(QStringLiteral("null"), Token::gray, "Null");
    bson_iter_t iter = *value;
    switch (bson_iter_type(&iter)) {
    case BSON_TYPE_OID: {
        char hex[25];
        bson_oid_to_string(bson_iter_oid(&iter), hex);
        return primitive(QStringLiteral("ObjectId(\"") + QString::fromLatin1(hex) + QStringLiteral("\")"),
                         Token::orange, "ObjectId");
    }
    case BSON_TYPE_NULL:
        return primitive(QStringLiteral("null"), Token::gray, "Null");
    case BSON_TYPE_TIMESTAMP: {
        uint32_t seconds = 0;
        uint32_t increment = 0;
        bson_iter_timestamp(&iter, &seconds, &increment);
        return primitive(QStringLiteral("Timestamp(increment: %1, timestamp: %2)")
                             .arg(qint32(increment))
                             .arg(qint32(seconds)),
                         Token::purple, "Timestamp");
    }
    case BSON_TYPE_CODE: {
        uint32_t length = 0;
        const char *code = bson_iter_code(&iter, &length);
        return primitive(QStringLiteral("JavaScriptCode(code: ") + literal(utf8(code, length)) + QLatin1Char(')'),
                         Token::cyan, "JavaScriptCode");
    }
    case BSON_TYPE_BINARY:
        return primitive(binaryText(iter), Token::cyan, "Binary");
    case BSON_TYPE_DATE_TIME:
        // The milliseconds are read as UTC, so the text does not depend on the machine's time
        // zone.
        return primitive(formatISO8601UTC(QDateTime::fromMSecsSinceEpoch(bson_iter_date_time(&iter), Qt::UTC)),
                         Token::purple, "Date");
    case BSON_TYPE_BOOL:
        return primitive(bson_iter_bool(&iter) ? QStringLiteral("true") : QStringLiteral("false"), Token::green,
                         "Boolean");
    case BSON_TYPE_ARRAY: {
        bson_t child;
        bool isArray = true;
        // The number of keys is the number of elements. An empty array, or one that cannot be
        // opened, counts 0 and is not expandable.
        const uint32_t count = childDocument(&iter, &child, &isArray) ? bson_count_keys(&child) : 0;
        return primitive(QStringLiteral("Array (%1)").arg(count), Token::secondary, "Array", count > 0);
    }
    case BSON_TYPE_DOCUMENT: {
        bson_t child;
        bool isArray = false;
        const uint32_t count = childDocument(&iter, &child, &isArray) ? bson_count_keys(&child) : 0;
        return primitive(QStringLiteral("Object"), Token::secondary, "Object", count > 0);
    }
    // Quoted but not escaped, unlike the code, pattern and symbol texts that go through literal():
    // a line break in the string stays a line break.
    case BSON_TYPE_UTF8: {
        uint32_t length = 0;
        const char *text = bson_iter_utf8(&iter, &length);
        return primitive(QLatin1Char('"') + utf8(text, length) + QLatin1Char('"'), Token::green, "String");
    }
    case BSON_TYPE_INT64:
        return primitive(QString::number(bson_iter_int64(&iter)), Token::blue, "Int");
    case BSON_TYPE_INT32:
        return primitive(QString::number(bson_iter_int32(&iter)), Token::blue, "Int32");
    case BSON_TYPE_DOUBLE: {
        const double number = bson_iter_double(&iter);
        QString text;
        // NaN and the infinities get fixed words here, so shortestDoubleText() is called with
        // finite numbers only.
        if (std::isnan(number))
            text = QStringLiteral("nan");
        else if (std::isinf(number))
            text = number < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
        else
            text = QString::fromStdString(shortestDoubleText(number));
        return primitive(text, Token::blue, "Double");
    }
    case BSON_TYPE_DECIMAL128: {
        bson_decimal128_t decimal;
        const QString text = bson_iter_decimal128(&iter, &decimal) ? decimal128Description(decimal)
                                                                    : QStringLiteral("NaN");
        return primitive(text, Token::blue, "Number");
    }
    case BSON_TYPE_REGEX: {
        const char *options = nullptr;
        const char *pattern = bson_iter_regex(&iter, &options);
        return primitive(QStringLiteral("RegularExpression(pattern: ") + literal(QString::fromUtf8(pattern))
                             + QStringLiteral(", options: ") + literal(QString::fromUtf8(options)) + QLatin1Char(')'),
                         Token::white, "String");
    }
    case BSON_TYPE_MINKEY:
        return primitive(QStringLiteral("MinKey()"), Token::white, "String");
    case BSON_TYPE_MAXKEY:
        return primitive(QStringLiteral("MaxKey()"), Token::white, "String");
    case BSON_TYPE_CODEWSCOPE: {
        uint32_t codeLength = 0;
        uint32_t scopeLength = 0;
        const uint8_t *scopeData = nullptr;
        const char *code = bson_iter_codewscope(&iter, &codeLength, &scopeLength, &scopeData);
        bson_t scope;
        QString scopeText = QStringLiteral("{}");
        // The scope is a document of its own. simplified() folds line breaks and indentation into
        // single spaces, so that it fits into the one-line text; "{}" stays when it cannot be
        // opened.
        if (bson_init_static(&scope, scopeData, scopeLength))
            scopeText = ExtendedJSON::formatDocument(&scope).simplified();
        return primitive(QStringLiteral("JavaScriptCodeWithScope(code: ") + literal(utf8(code, codeLength))
                             + QStringLiteral(", scope: ") + scopeText + QLatin1Char(')'),
                         Token::white, "String");
    }
    case BSON_TYPE_SYMBOL: {
        uint32_t length = 0;
        const char *symbol = bson_iter_symbol(&iter, &length);
        return primitive(QStringLiteral("Symbol(") + literal(utf8(symbol, length)) + QLatin1Char(')'), Token::white,
                         "String");
    }
    case BSON_TYPE_UNDEFINED:
        return primitive(QStringLiteral("Undefined()"), Token::white, "String");
    // Types without a case above, such as the deprecated DBPointer, are shown as their Extended
    // JSON.
    default:
        return primitive(ExtendedJSON::formatValue(iter), Token::white, "String");
    }
}
