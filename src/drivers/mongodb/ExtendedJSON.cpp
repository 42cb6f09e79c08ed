/*
 * Converts BSON to Extended JSON text and back. For printing, formatInto walks a document
 * recursively and lays it out with indentation, while valueText writes every value that is not a
 * container and inlineDocument writes code scopes on one line. For parsing, JSONDecoder builds a
 * tree, and appendMembers, appendValue and appendWrapper call each other to append it to a bson_t.
 * Types that plain JSON cannot tell apart travel in "$" wrapper objects, so the keys and shapes
 * that valueText prints have to stay in step with those appendWrapper reads. Parse errors are
 * thrown as DecodingError with the key path.
 */
#include "drivers/mongodb/ExtendedJSON.h"

#include "drivers/mongodb/BSONDecimal128.h"
#include "drivers/mongodb/JSONDecoder.h"
#include "platform/JSONString.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

// BSON from a server can nest deeper than JSON text may; printing stops here to protect the stack.
constexpr int maxPrintDepth = 200;

// Both ends are inclusive and match the four-digit years that parseISODate can read back.
constexpr qint64 firstISOMilliseconds = -62135596800000LL; // 0001-01-01T00:00:00Z
constexpr qint64 lastISOMilliseconds = 253402300799999LL;  // 9999-12-31T23:59:59.999Z

// Dates outside years 1 to 9999 print as milliseconds inside a "$numberLong" wrapper.
bool printsAsISODate(qint64 milliseconds)
{
    return milliseconds >= firstISOMilliseconds && milliseconds <= lastISOMilliseconds;
}

// ---------- printing ----------

std::string_view keyOf(const bson_iter_t &iter)
{
    // The view points into the document's own bytes, so it must not outlive them.
    return std::string_view(bson_iter_key(&iter), bson_iter_key_len(&iter));
}

} // namespace

// Writes the shortest digits that read back as the same double. The value must be finite: "nan"
// and "inf" are not JSON, and valueText sorts them out before calling.
std::string shortestDoubleText(double value)
{
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Below 0.0001 and from 2^53 up the exponent form avoids long runs of zeros. Zero is excluded
    // from the test so that it prints as 0.0, or -0.0 with its sign.
    if (value != 0.0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        return std::string(buffer, result.ptr);
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole number needs the ".0", or the double 5 would print as 5 and be read back as an
    // int32.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

namespace {

// The caller must have checked the year range with printsAsISODate. Milliseconds appear only when
// they are not zero, padded to three digits: 7 ms gives ".007".
std::string formatDateText(qint64 milliseconds)
{
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    QString text = instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (instant.time().msec() != 0)
        text += QStringLiteral(".%1").arg(instant.time().msec(), 3, 10, QLatin1Char('0'));
    text += QLatin1Char('Z');
    return text.toStdString();
}

// The value goes in as it is, so it must already be JSON text; strings pass through quoted first.
std::string wrapper(const char *key, const std::string &value)
{
    std::string out = "{ \"";
    out += key;
    out += "\": ";
    out += value;
    out += " }";
    return out;
}

// Taking a view keeps the length libbson reported, so text holding a NUL is not cut on the way in.
std::string quoted(std::string_view text)
{
    std::string out;
    JSONString::append(out, text);
    return out;
}

// Declared ahead because the two functions call each other: a scope may hold code that has a scope
// of its own.
std::string valueText(const bson_iter_t &iter, int depth);

// A document on one line, for the scope of code with scope.
std::string inlineDocument(const bson_t *document, bool isArray, int depth)
{
    // Past the limit a placeholder string stands in for the whole document, which keeps the output
    // valid JSON.
    if (depth > maxPrintDepth)
        return quoted("unsupported_type");
    bson_iter_t iter;
    if (!bson_iter_init(&iter, document))
        return quoted("unsupported_type");
    std::string out = isArray ? "[" : "{";
    bool first = true;
    while (bson_iter_next(&iter)) {
        // The first element is preceded by a space and later ones by a comma, giving { "a": 1,
        // "b": 2 }. The closing space is added only if there was an element, so an empty document
        // prints as {}.
        out += first ? " " : ", ";
        first = false;
        if (!isArray) {
            JSONString::append(out, keyOf(iter));
            out += ": ";
        }
        if (BSON_ITER_HOLDS_DOCUMENT(&iter) || BSON_ITER_HOLDS_ARRAY(&iter)) {
            uint32_t length = 0;
            const uint8_t *data = nullptr;
            if (BSON_ITER_HOLDS_DOCUMENT(&iter))
                bson_iter_document(&iter, &length, &data);
            else
                bson_iter_array(&iter, &length, &data);
            // child only borrows the parent's bytes and needs no destroy call. Opening it fails
            // when the length does not fit the data, and then the placeholder is printed.
            bson_t child;
            if (bson_init_static(&child, data, length))
                out += inlineDocument(&child, BSON_ITER_HOLDS_ARRAY(&iter), depth + 1);
            else
                out += quoted("unsupported_type");
        } else {
            out += valueText(iter, depth);
        }
    }
    out += first ? "" : " ";
    out += isArray ? "]" : "}";
    return out;
}

// Gives the text of one value that is not a document or array; those end in the default branch.
// The depth matters only for code with scope, which can nest further.
std::string valueText(const bson_iter_t &constIter, int depth)
{
    bson_iter_t iter = constIter;
    switch (bson_iter_type(&iter)) {
    case BSON_TYPE_DOUBLE: {
        const double value = bson_iter_double(&iter);
        // JSON numbers have no form for NaN or the infinities, so they go out as text that
        // parseDouble accepts.
        if (std::isnan(value))
            return wrapper("$numberDouble", quoted("NaN"));
        if (std::isinf(value))
            return wrapper("$numberDouble", quoted(value < 0 ? "-Infinity" : "Infinity"));
        return shortestDoubleText(value);
    }
    case BSON_TYPE_UTF8: {
        uint32_t length = 0;
        const char *text = bson_iter_utf8(&iter, &length);
        return quoted(std::string_view(text, length));
    }
    case BSON_TYPE_BINARY: {
        bson_subtype_t subtype = BSON_SUBTYPE_BINARY;
        uint32_t length = 0;
        const uint8_t *data = nullptr;
        bson_iter_binary(&iter, &subtype, &length, &data);
        // fromRawData does not copy; toBase64 reads libbson's buffer while it is still valid and
        // returns its own bytes.
        const QByteArray base64 =
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(length)).toBase64();
        char subtypeText[8];
        std::snprintf(subtypeText, sizeof subtypeText, "%02x", unsigned(subtype) & 0xFF);
        std::string inner = "{ \"base64\": " + quoted(base64.toStdString()) + ", \"subType\": " + quoted(subtypeText) + " }";
        return wrapper("$binary", inner);
    }
    case BSON_TYPE_UNDEFINED:
        return wrapper("$undefined", "true");
    case BSON_TYPE_OID: {
        // An ObjectId is 24 hex digits, plus one place for the NUL.
        char hex[25];
        bson_oid_to_string(bson_iter_oid(&iter), hex);
        return wrapper("$oid", quoted(hex));
    }
    case BSON_TYPE_BOOL:
        return bson_iter_bool(&iter) ? "true" : "false";
    case BSON_TYPE_DATE_TIME: {
        const qint64 milliseconds = bson_iter_date_time(&iter);
        // A year outside 1 to 9999 has no four-digit form, so the milliseconds are kept exactly in
        // a nested wrapper, which the "$date" branch of appendWrapper also reads.
        if (!printsAsISODate(milliseconds))
            return wrapper("$date", wrapper("$numberLong", quoted(std::to_string(milliseconds))));
        return wrapper("$date", quoted(formatDateText(milliseconds)));
    }
    case BSON_TYPE_NULL:
        return "null";
    case BSON_TYPE_REGEX: {
        const char *options = nullptr;
        const char *pattern = bson_iter_regex(&iter, &options);
        return wrapper("$regularExpression", "{ \"pattern\": " + quoted(pattern ? pattern : "")
                                                 + ", \"options\": " + quoted(options ? options : "") + " }");
    }
    case BSON_TYPE_DBPOINTER: {
        uint32_t length = 0;
        const char *collection = nullptr;
        const bson_oid_t *oid = nullptr;
        bson_iter_dbpointer(&iter, &length, &collection, &oid);
        char hex[25];
        bson_oid_to_string(oid, hex);
        return wrapper("$dbPointer", "{ \"$ref\": " + quoted(std::string_view(collection, length))
                                         + ", \"$id\": " + wrapper("$oid", quoted(hex)) + " }");
    }
    case BSON_TYPE_CODE: {
        uint32_t length = 0;
        const char *code = bson_iter_code(&iter, &length);
        return wrapper("$code", quoted(std::string_view(code, length)));
    }
    case BSON_TYPE_SYMBOL: {
        uint32_t length = 0;
        const char *symbol = bson_iter_symbol(&iter, &length);
        return wrapper("$symbol", quoted(std::string_view(symbol, length)));
    }
    case BSON_TYPE_CODEWSCOPE: {
        uint32_t codeLength = 0;
        uint32_t scopeLength = 0;
        const uint8_t *scopeData = nullptr;
        const char *code = bson_iter_codewscope(&iter, &codeLength, &scopeLength, &scopeData);
        bson_t scope;
        // The empty scope stays in place if the scope's bytes cannot be opened.
        std::string scopeText = "{}";
        if (bson_init_static(&scope, scopeData, scopeLength))
            scopeText = inlineDocument(&scope, false, depth + 1);
        return "{ \"$code\": " + quoted(std::string_view(code, codeLength)) + ", \"$scope\": " + scopeText + " }";
    }
    // An int32 prints bare, because appendValue turns bare integers of that range into int32
    // again.
    case BSON_TYPE_INT32:
        return std::to_string(bson_iter_int32(&iter));
    case BSON_TYPE_TIMESTAMP: {
        uint32_t seconds = 0;
        uint32_t increment = 0;
        bson_iter_timestamp(&iter, &seconds, &increment);
        return wrapper("$timestamp",
                       "{ \"t\": " + std::to_string(seconds) + ", \"i\": " + std::to_string(increment) + " }");
    }
    // An int64 is wrapped even when small: a bare 5 would come back as an int32 and change the
    // field's type.
    case BSON_TYPE_INT64:
        return wrapper("$numberLong", quoted(std::to_string(bson_iter_int64(&iter))));
    case BSON_TYPE_DECIMAL128: {
        bson_decimal128_t value;
        if (!bson_iter_decimal128(&iter, &value))
            return wrapper("$numberDecimal", quoted("NaN"));
        return wrapper("$numberDecimal", quoted(decimal128Description(value).toStdString()));
    }
    case BSON_TYPE_MAXKEY:
        return wrapper("$maxKey", "1");
    case BSON_TYPE_MINKEY:
        return wrapper("$minKey", "1");
    default:
        return quoted("unsupported_type");
    }
}

// Appends one container over several lines to a shared string, which saves copying the text of
// each level. key is null for the root without a name and for array elements. No line feed follows
// the closing bracket, so that the caller can put a comma right after it. level and width must not
// be negative, as they are converted to size_t.
void formatInto(std::string &out, const bson_t *document, bool isArray, const std::string_view *key, int level,
                bool indentFirst, int width, int depth)
{
    // outer aligns the closing bracket with the line the container starts on; inner is one step
    // deeper. With level 1 and width 2 they are 2 and 4 spaces.
    const std::string outer(size_t(level) * size_t(width), ' ');
    const std::string inner(size_t(level + 1) * size_t(width), ' ');
    if (indentFirst)
        out += outer;
    if (key) {
        JSONString::append(out, *key);
        out += ": ";
    }
    out += isArray ? "[\n" : "{\n";
    // The iterator cannot look ahead, so the elements are counted first to know which one is last
    // and gets no comma.
    const uint32_t count = bson_count_keys(document);
    bson_iter_t iter;
    uint32_t index = 0;
    if (bson_iter_init(&iter, document)) {
        while (bson_iter_next(&iter)) {
            ++index;
            const char *separator = index < count ? "," : "";
            const bool nested = BSON_ITER_HOLDS_DOCUMENT(&iter) || BSON_ITER_HOLDS_ARRAY(&iter);
            const std::string_view elementKey = keyOf(iter);
            // At the depth limit, or if the child's bytes cannot be opened below, a nested
            // container falls through to the single-line branch and prints as a placeholder.
            if (nested && depth < maxPrintDepth) {
                uint32_t length = 0;
                const uint8_t *data = nullptr;
                const bool childIsArray = BSON_ITER_HOLDS_ARRAY(&iter);
                if (childIsArray)
                    bson_iter_array(&iter, &length, &data);
                else
                    bson_iter_document(&iter, &length, &data);
                bson_t child;
                if (bson_init_static(&child, data, length)) {
                    // Elements of an array are printed without their index keys, so only a
                    // document passes the key down.
                    formatInto(out, &child, childIsArray, isArray ? nullptr : &elementKey, level + 1, true, width,
                               depth + 1);
                    out += separator;
                    out += '\n';
                    continue;
                }
            }
            out += inner;
            if (!isArray) {
                JSONString::append(out, elementKey);
                out += ": ";
            }
            out += nested ? quoted("unsupported_type") : valueText(iter, depth);
            out += separator;
            out += '\n';
        }
    }
    out += outer;
    out += isArray ? "]" : "}";
}

// ---------- parsing ----------

using Kind = JSONTreeValue::Kind;

QString pathText(const QStringList &path)
{
    return path.join(QLatin1Char('.'));
}

// The path goes both into the message and into the exception itself. Field b of the first element
// of array a reads as "a.0.b".
[[noreturn]] void fail(const QString &description, const QStringList &path)
{
    QString text = description;
    if (!path.isEmpty())
        text += QStringLiteral(" at key path \"") + pathText(path) + QLatin1Char('"');
    throw DecodingError(DecodingError::Kind::dataCorrupted, text, path);
}

// Callers pass the path of the field; the wrapper key is added here, so a bad "$oid" in field n is
// reported at "n.$oid". As the function never returns, callers may use the tested value right
// after it.
[[noreturn]] void invalidWrapper(const std::string &key, const JSONTreeValue &value, const QStringList &path,
                                 const QString &detail = {})
{
    QString description = QStringLiteral("Invalid ") + QString::fromStdString(key)
        + QStringLiteral(" format with value of type ") + QString::fromLatin1(jsonKindName(value.kind()));
    if (!detail.isEmpty())
        description += QStringLiteral(" (") + detail + QLatin1Char(')');
    QStringList wrapperPath = path;
    wrapperPath.append(QString::fromStdString(key));
    fail(description, wrapperPath);
}

// libbson reports a failed append only through its return value. Each append goes through here, or
// an element could be missing from the result without any error.
void check(bool appended, const QStringList &path)
{
    if (!appended)
        fail(QStringLiteral("Document is too large"), path);
}

// A value at the key path sits in the object or array of level path.size() (the root is level 1).
// A 64-bit integer read from a plain number, or a date read from text that prints as
// milliseconds, prints inside wrapper objects its text did not have; in the deepest levels that
// printed text would nest too deeply to read back, so the value is refused here.
void checkPrintedDepth(const QStringList &path, int wrapperLevels)
{
    // A field of the root has a path of size 1 and sits in level 1; one wrapper around it opens
    // level 2, hence the sum.
    if (path.size() + wrapperLevels > JSONDecoder::maxDepth)
        fail(QStringLiteral("Nesting is deeper than %1 levels once printed").arg(JSONDecoder::maxDepth), path);
}

// Each key listed here needs its own branch in appendWrapper: that chain has no final else, so a
// key without a branch would append nothing and the field would vanish. "$scope" is absent because
// it counts only together with "$code".
const char *const wrapperKeys[] = {"$numberInt", "$numberLong", "$numberDouble", "$oid", "$numberDecimal",
                                   "$date", "$timestamp", "$binary", "$regex", "$regularExpression",
                                   "$minKey", "$maxKey", "$code", "$symbol", "$undefined", "$dbPointer"};

// BSON lengths are little-endian; shifting gives that order on every host.
void appendLittleEndian32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xff));
}

// libbson takes code text as a C string, which would cut it at a NUL that a BSON string may
// hold: the element is laid out here (type, key, length-prefixed text, the scope when there is
// one) and copied in whole.
bool appendCode(bson_t *parent, const std::string &key, const std::string &code, const bson_t *scope)
{
    // The sum is taken in 64 bits before anything is built, because BSON lengths are signed 32-bit
    // numbers and the casts below would otherwise cut them. It adds up the document length, type,
    // key with NUL, scope length field, text length, code with NUL, scope and end byte.
    const std::uint64_t total = 4 + 1 + key.size() + 1 + 4 + 4 + code.size() + 1 + (scope ? scope->len : 0) + 1;
    if (total > std::uint64_t(std::numeric_limits<qint32>::max()))
        return false;
    std::string text;
    // The length of a BSON string counts its closing NUL: "ab" is stored with length 3.
    appendLittleEndian32(text, std::uint32_t(code.size() + 1));
    text += code;
    text.push_back('\0');
    std::string element;
    element.push_back(char(scope ? BSON_TYPE_CODEWSCOPE : BSON_TYPE_CODE));
    element += key;
    element.push_back('\0');
    if (scope) {
        // This length includes its own four bytes. Code "ab" takes 7 bytes with its length and
        // NUL, an empty scope 5, so the field holds 4 + 7 + 5 = 16.
        appendLittleEndian32(element, std::uint32_t(4 + text.size() + scope->len));
        element += text;
        element.append(reinterpret_cast<const char *>(bson_get_data(scope)), scope->len);
    } else {
        element += text;
    }
    // bson_concat takes whole documents, so the element is framed as a document of its own with
    // length and end byte. wrapped borrows the bytes of single, and the concat copies them into
    // the parent before both go away.
    std::string single;
    appendLittleEndian32(single, std::uint32_t(4 + element.size() + 1));
    single += element;
    single.push_back('\0');
    bson_t wrapped;
    return bson_init_static(&wrapped, reinterpret_cast<const uint8_t *>(single.data()), single.size())
        && bson_concat(parent, &wrapped);
}

bool isWrapperKey(const std::string &key)
{
    for (const char *candidate : wrapperKeys) {
        if (key == candidate)
            return true;
    }
    return false;
}

// Accepts an optional sign and ASCII digits and nothing else: "+5" and "007" are read, while "",
// "-" and " 5" give none.
std::optional<qint64> parseInteger(const std::string &text, qint64 minimum, qint64 maximum)
{
    std::string_view digits(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // The plus sign is left out because from_chars does not accept one. The minus is put back
    // before converting, since the magnitude of -9223372036854775808 alone does not fit in 64
    // signed bits.
    const std::string signedText = (negative ? "-" : "") + std::string(digits);
    qint64 value = 0;
    const auto result = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (result.ec != std::errc() || result.ptr != signedText.data() + signedText.size())
        return std::nullopt;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// strtod follows the locale of the process, and where that has a decimal comma "1.5" would be read
// only up to the point. The fixed "C" locale is created once and kept for the life of the program.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

std::optional<double> parseDouble(const std::string &text)
{
    // strtod would skip leading spaces and stop at a NUL, so both are refused first; the check of
    // end then demands that the whole text was used.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || text.find('\0') != std::string::npos)
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    if (end != text.c_str() + text.size())
        return std::nullopt;
    // Extended JSON has one NaN: "-nan" and "nan(...)" set a sign or payload that "NaN" cannot print.
    if (std::isnan(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// The internet date-time form: 2024-03-05T14:07:09Z, 2024-03-05T14:07:09.123+02:00.
std::optional<qint64> parseISODate(const std::string &text)
{
    // The pattern ends in \z because "$" would also accept a final line feed.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:(Z)|([+-])(\\d{2}):(\\d{2}))\\z"));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // QDate refuses days such as 30 February. A leap second written as 60 is refused too.
    if (!date.isValid() || date.year() < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int milliseconds = 0;
    if (match.capturedStart(7) >= 0)
        milliseconds = (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    qint64 offsetSeconds = 0;
    // Group 8 is the "Z"; without it the pattern guarantees a sign, hours and minutes.
    if (match.capturedStart(8) < 0) {
        const int offsetHours = match.captured(10).toInt();
        const int offsetMinutes = match.captured(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.captured(9) == QStringLiteral("-") ? -1 : 1);
    }
    const QDateTime instant(date, QTime(hour, minute, second), Qt::UTC);
    // The offset is subtracted to reach UTC: 14:07:09+02:00 is 12:07:09Z. This can move a date of
    // year 1 or 9999 outside the printable range, which the caller has to check.
    return instant.toMSecsSinceEpoch() + milliseconds - offsetSeconds * 1000;
}

// Checked by hand because QByteArray::fromBase64 skips characters it does not know by default.
// Empty text passes and means zero bytes; "QQ==" passes, while "QQ" and "Q===" do not.
bool isBase64(const std::string &text)
{
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (letter)
            continue;
        // Padding only at the end: one or two "=".
        if (c == '=' && (i == text.size() - 1 || (i == text.size() - 2 && text.back() == '=')))
            continue;
        return false;
    }
    return true;
}

// The last member of that name, or nullptr.
const JSONTreeValue *member(const JSONTreeValue::Object &object, const char *name)
{
    const JSONTreeValue *found = nullptr;
    for (const auto &[key, value] : object) {
        if (key == name)
            found = &value;
    }
    return found;
}

// Tells only that no other name occurs. Whether the listed ones are present is tested separately
// by the callers.
bool onlyMembers(const JSONTreeValue::Object &object, std::initializer_list<const char *> names)
{
    for (const auto &[key, value] : object) {
        bool known = false;
        for (const char *name : names)
            known = known || key == name;
        if (!known)
            return false;
    }
    return true;
}

// Gives nullptr both for a missing member and for one of another kind, so a caller needs a single
// test.
const JSONTreeValue *textMember(const JSONTreeValue::Object &object, const char *name)
{
    const JSONTreeValue *found = member(object, name);
    return found && found->kind() == Kind::text ? found : nullptr;
}

bool hasNul(const std::string &text)
{
    return text.find('\0') != std::string::npos;
}

// Declared ahead because appendMembers and appendValue call each other for nested objects.
void appendValue(bson_t *parent, const std::string &key, const JSONTreeValue &value, const QStringList &path);

void appendMembers(bson_t *document, const JSONTreeValue::Object &members, const QStringList &path)
{
    for (const auto &[key, value] : members) {
        QStringList childPath = path;
        childPath.append(QString::fromStdString(key));
        // BSON ends a key at its first NUL, so such a key could not be stored whole. Field names
        // of wrappers pass through here as well, which lets the functions below use them as C
        // strings.
        if (hasNul(key))
            fail(QStringLiteral("Key contains a NUL character"), childPath);
        appendValue(document, key, value, childPath);
    }
}

// Appends the single BSON value that a wrapper object stands for, under fieldKey; key is the "$"
// name. The shape of the value is checked before its append, and a mismatch throws.
void appendWrapper(bson_t *parent, const std::string &fieldKey, const std::string &key, const JSONTreeValue &value,
                   const QStringList &path)
{
    const char *field = fieldKey.c_str();
    const int fieldLength = int(fieldKey.size());
    const bool isText = value.kind() == Kind::text;
    const bool isObject = value.kind() == Kind::object;

    if (key == "$numberInt") {
        // The number must be given as text, and one outside the 32-bit range, such as
        // "2147483648", is refused rather than widened.
        const auto number = isText ? parseInteger(value.text(), std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max())
                                   : std::nullopt;
        if (!number)
            invalidWrapper(key, value, path);
        check(bson_append_int32(parent, field, fieldLength, qint32(*number)), path);
    } else if (key == "$numberLong") {
        const auto number = isText ? parseInteger(value.text(), std::numeric_limits<qint64>::min(),
                                                  std::numeric_limits<qint64>::max())
                                   : std::nullopt;
        if (!number)
            invalidWrapper(key, value, path);
        check(bson_append_int64(parent, field, fieldLength, *number), path);
    } else if (key == "$numberDouble") {
        const auto number = isText ? parseDouble(value.text()) : std::nullopt;
        if (!number)
            invalidWrapper(key, value, path);
        check(bson_append_double(parent, field, fieldLength, *number), path);
    } else if (key == "$oid") {
        // The size comes first because the validity check is told to read 24 characters.
        if (!isText || value.text().size() != 24 || !bson_oid_is_valid(value.text().c_str(), 24))
            invalidWrapper(key, value, path);
        bson_oid_t oid;
        bson_oid_init_from_string(&oid, value.text().c_str());
        check(bson_append_oid(parent, field, fieldLength, &oid), path);
    } else if (key == "$numberDecimal") {
        if (!isText)
            invalidWrapper(key, value, path);
        UInt128 bits;
        // The decimal error knows nothing of the field, so it is turned into a decoding error with
        // the key path, its message in brackets.
        try {
            bits = BSONDecimal128::parse(QString::fromStdString(value.text()));
        } catch (const BSONErrorProtocol &error) {
            invalidWrapper(key, value, path, error.message());
        }
        bson_decimal128_t decimal;
        decimal.high = bits.high;
        decimal.low = bits.low;
        check(bson_append_decimal128(parent, field, fieldLength, &decimal), path);
    } else if (key == "$date") {
        std::optional<qint64> milliseconds;
        if (isText) {
            milliseconds = parseISODate(value.text());
            // Such a date prints as a "$numberLong" object inside a "$date" object, two levels
            // where the text had one. The other input form needs no check, as its text already has
            // both levels.
            if (milliseconds && !printsAsISODate(*milliseconds))
                checkPrintedDepth(path, 2);
        } else if (isObject && value.object().size() == 1 && value.object().front().first == "$numberLong"
                   && value.object().front().second.kind() == Kind::text) {
            milliseconds = parseInteger(value.object().front().second.text(), std::numeric_limits<qint64>::min(),
                                        std::numeric_limits<qint64>::max());
        }
        if (!milliseconds)
            invalidWrapper(key, value, path);
        check(bson_append_date_time(parent, field, fieldLength, *milliseconds), path);
    } else if (key == "$timestamp") {
        const JSONTreeValue *seconds = isObject ? member(value.object(), "t") : nullptr;
        const JSONTreeValue *increment = isObject ? member(value.object(), "i") : nullptr;
        const auto isUInt32 = [](const JSONTreeValue *part) {
            return part && part->kind() == Kind::unsignedInteger && part->unsignedInteger() <= 0xFFFFFFFFULL;
        };
        // Both parts are tested first: for a value that is not an object they are null, so
        // object() is not reached. Negative numbers and numbers above 4294967295 are refused.
        if (!isUInt32(seconds) || !isUInt32(increment) || !onlyMembers(value.object(), {"t", "i"}))
            invalidWrapper(key, value, path);
        check(bson_append_timestamp(parent, field, fieldLength, uint32_t(seconds->unsignedInteger()),
                                    uint32_t(increment->unsignedInteger())),
              path);
    } else if (key == "$binary") {
        const JSONTreeValue *base64 = isObject ? textMember(value.object(), "base64") : nullptr;
        const JSONTreeValue *subtype = isObject ? textMember(value.object(), "subType") : nullptr;
        if (!base64 || !subtype || !onlyMembers(value.object(), {"base64", "subType"}) || !isBase64(base64->text()))
            invalidWrapper(key, value, path);
        const std::string &subtypeText = subtype->text();
        // One or two hex digits are allowed, so "0" and "00" mean the same; after this check
        // std::stoul cannot throw and the result fits a byte.
        bool ok = !subtypeText.empty() && subtypeText.size() <= 2;
        for (const char c : subtypeText)
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok)
            invalidWrapper(key, value, path);
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64->text()));
        const auto subtypeByte = bson_subtype_t(std::stoul(subtypeText, nullptr, 16));
        check(bson_append_binary(parent, field, fieldLength, subtypeByte,
                                 reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size())),
              path);
    } else if (key == "$regex" || key == "$regularExpression") {
        const JSONTreeValue *pattern = isObject ? textMember(value.object(), "pattern") : nullptr;
        const JSONTreeValue *options = isObject ? textMember(value.object(), "options") : nullptr;
        // libbson takes pattern and options as C strings, so a NUL inside either would cut it
        // short.
        if (!pattern || !options || !onlyMembers(value.object(), {"pattern", "options"}) || hasNul(pattern->text())
            || hasNul(options->text()))
            invalidWrapper(key, value, path);
        for (const char option : options->text()) {
            // strchr also finds the closing NUL of its list, hence the separate test for '\0'.
            if (!std::strchr("ilmsux", option) || option == '\0')
                invalidWrapper(key, value, path, QStringLiteral("unknown option"));
        }
        check(bson_append_regex(parent, field, fieldLength, pattern->text().c_str(), options->text().c_str()), path);
    } else if (key == "$minKey") {
        check(bson_append_minkey(parent, field, fieldLength), path);
    } else if (key == "$maxKey") {
        check(bson_append_maxkey(parent, field, fieldLength), path);
    } else if (key == "$code") {
        if (!isText)
            invalidWrapper(key, value, path);
        check(appendCode(parent, fieldKey, value.text(), nullptr), path);
    } else if (key == "$symbol") {
        if (!isText)
            invalidWrapper(key, value, path);
        // The symbol is handed over with its length, so unlike code it needs no layout by hand.
        check(bson_append_symbol(parent, field, fieldLength, value.text().data(), int(value.text().size())), path);
    } else if (key == "$undefined") {
        if (value.kind() != Kind::boolean || !value.boolean())
            invalidWrapper(key, value, path);
        check(bson_append_undefined(parent, field, fieldLength), path);
    } else if (key == "$dbPointer") {
        const JSONTreeValue *reference = isObject ? textMember(value.object(), "$ref") : nullptr;
        const JSONTreeValue *id = isObject ? member(value.object(), "$id") : nullptr;
        // The id must be an object with "$oid" as its one member, the form valueText prints;
        // anything else leaves oid null and is refused below.
        const JSONTreeValue *oid = id && id->kind() == Kind::object && id->object().size() == 1
                && id->object().front().first == "$oid" && id->object().front().second.kind() == Kind::text
            ? &id->object().front().second
            : nullptr;
        if (!reference || !oid || hasNul(reference->text()) || !onlyMembers(value.object(), {"$ref", "$id"})
            || oid->text().size() != 24 || !bson_oid_is_valid(oid->text().c_str(), 24))
            invalidWrapper(key, value, path);
        bson_oid_t objectId;
        bson_oid_init_from_string(&objectId, oid->text().c_str());
        check(bson_append_dbpointer(parent, field, fieldLength, reference->text().c_str(), &objectId), path);
    }
}

// Appends one tree value under the key, choosing the BSON type from its kind and, for integers,
// from its size. path already includes this value's own key.
void appendValue(bson_t *parent, const std::string &key, const JSONTreeValue &value, const QStringList &path)
{
    const char *field = key.c_str();
    const int fieldLength = int(key.size());
    switch (value.kind()) {
    case Kind::null:
        check(bson_append_null(parent, field, fieldLength), path);
        return;
    case Kind::boolean:
        check(bson_append_bool(parent, field, fieldLength, value.boolean()), path);
        return;
    case Kind::text:
        check(bson_append_utf8(parent, field, fieldLength, value.text().data(), int(value.text().size())), path);
        return;
    case Kind::unsignedInteger: {
        const std::uint64_t number = value.unsignedInteger();
        // 2147483647 is the largest int32; 2147483648 becomes an int64, and from 2^63 on no BSON
        // integer can hold the number, so it is refused instead of losing digits as a double.
        if (number < 2147483648ULL) {
            check(bson_append_int32(parent, field, fieldLength, qint32(number)), path);
        } else if (number <= std::uint64_t(std::numeric_limits<qint64>::max())) {
            // An int64 prints in a "$numberLong" object that the bare number in the text did not
            // have, one level more.
            checkPrintedDepth(path, 1);
            check(bson_append_int64(parent, field, fieldLength, qint64(number)), path);
        } else {
            fail(QStringLiteral("Integer %1 does not fit in a signed 64-bit integer").arg(number), path);
        }
        return;
    }
    case Kind::signedInteger: {
        const std::int64_t number = value.signedInteger();
        // -2147483648 is still an int32, and -2147483649 becomes an int64.
        if (number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()) {
            check(bson_append_int32(parent, field, fieldLength, qint32(number)), path);
        } else {
            checkPrintedDepth(path, 1);
            check(bson_append_int64(parent, field, fieldLength, number), path);
        }
        return;
    }
    case Kind::real:
        check(bson_append_double(parent, field, fieldLength, value.real()), path);
        return;
    case Kind::array: {
        bson_t child;
        // child writes into the parent's buffer, so the parent must not be appended to until the
        // matching end call. If an element throws in between, the unfinished document is dropped
        // by the exception and does not reach a caller.
        check(bson_append_array_begin(parent, field, fieldLength, &child), path);
        const auto &elements = value.array();
        for (size_t i = 0; i < elements.size(); ++i) {
            QStringList childPath = path;
            // BSON arrays are documents whose keys are "0", "1" and so on; the same index goes
            // into the key path.
            childPath.append(QString::number(i));
            appendValue(&child, std::to_string(i), elements[i], childPath);
        }
        check(bson_append_array_end(parent, &child), path);
        return;
    }
    case Kind::object: {
        const auto &members = value.object();
        // An object is a wrapper only if the "$" key is its sole member; { "$oid": "x", "a": 1 }
        // stays a plain document. "$regex" with text is the query operator and stays one too,
        // while with an object it is the wrapper.
        if (members.size() == 1 && isWrapperKey(members.front().first)
            && !(members.front().first == "$regex" && members.front().second.kind() == Kind::text)) {
            appendWrapper(parent, key, members.front().first, members.front().second, path);
            return;
        }
        // Code with scope is the one two-member wrapper.
        if (members.size() == 2 && member(members, "$code") && member(members, "$scope")) {
            const JSONTreeValue &code = *member(members, "$code");
            const JSONTreeValue &scope = *member(members, "$scope");
            if (code.kind() != Kind::text)
                invalidWrapper("$code", code, path);
            if (scope.kind() != Kind::object)
                invalidWrapper("$scope", scope, path);
            QStringList scopePath = path;
            scopePath.append(QStringLiteral("$scope"));
            // The scope is built completely in a document of its own, because appendCode copies
            // its finished bytes and needs its length beforehand.
            BsonDocument scopeDocument = makeBsonDocument();
            appendMembers(scopeDocument.get(), scope.object(), scopePath);
            check(appendCode(parent, key, code.text(), scopeDocument.get()), path);
            return;
        }
        bson_t child;
        check(bson_append_document_begin(parent, field, fieldLength, &child), path);
        // The path is passed on unchanged, as appendMembers adds each member's key itself.
        appendMembers(&child, members, path);
        check(bson_append_document_end(parent, &child), path);
        return;
    }
    }
}

} // namespace

QString ExtendedJSON::formatDocument(const bson_t *document, bool isArray, const std::optional<QString> &key, int level,
                                     bool indentFirst, int indentWidth)
{
    std::string out;
    // keyText must live until formatInto returns, since keyView points into it. A key that is
    // present but empty is still printed as "", while an absent one prints nothing.
    const std::string keyText = key ? key->toStdString() : std::string();
    const std::string_view keyView(keyText);
    formatInto(out, document, isArray, key ? &keyView : nullptr, level, indentFirst, indentWidth, 0);
    return QString::fromStdString(out);
}

QString ExtendedJSON::formatValue(const bson_iter_t &value)
{
    bson_iter_t iter = value;
    // Containers get the placeholder here; their text comes from formatDocument, which knows about
    // levels and indentation.
    if (BSON_ITER_HOLDS_DOCUMENT(&iter) || BSON_ITER_HOLDS_ARRAY(&iter))
        return QStringLiteral("\"unsupported_type\"");
    return QString::fromStdString(valueText(value, 0));
}

BsonDocument ExtendedJSON::parseDocument(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    // A null QString can give a null byte array; the decoder then gets an empty one that is not
    // null.
    if (utf8.isNull())
        utf8 = QByteArray("");
    return decodeDocument(utf8);
}

BsonDocument ExtendedJSON::decodeDocument(const QByteArray &utf8)
{
    JSONDecoder decoder(utf8);
    decoder.parse();
    // members refers to the tree inside the decoder, so the decoder has to stay alive until
    // everything is appended.
    const JSONTreeValue::Object &members = decoder.rootObject();
    BsonDocument document = makeBsonDocument();
    // The root goes straight to appendMembers, so it is never taken for a wrapper: { "$oid": "x" }
    // at the top is a document with a text field named "$oid".
    appendMembers(document.get(), members, {});
    return document;
}

// Converts to UTC before formatting and cuts off the milliseconds, which formatDateText would
// keep.
QString formatISO8601UTC(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}
