/*
 * Builds an untyped result tree from JSON, then reads, converts, prints and compares it.
 * fromJson() converts children before their parent, so an object is checked for a wrapper key once
 * its members are already values. The accessors return nothing on a kind mismatch instead of
 * throwing, which leaves malformed JSON text as the failure that fromJsonText() reports itself.
 * Conversion to QVariant, the description and equality all branch on kind() and recurse through
 * arrays and objects.
 */
#include "convex-client/bindings/ConvexResultValue.h"

#include "convex-client/value/JsonReading.h"
#include "platform/Base64.h"

#include <QString>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace convex {

namespace {

// Base64 with its padding, decoded strictly; nothing when the text is not that.
std::optional<std::string> paddedBase64(const std::string &text)
{
    // Text whose length is not a multiple of 4 lacks its padding and is refused before the decoder
    // sees it.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = Base64::decode(text);
    if (auto *bytes = std::get_if<std::string>(&decoded))
        return std::move(*bytes);
    return std::nullopt;
}

// Up to the first 8 bytes, least significant first; shorter payloads are zero-extended.
std::uint64_t littleEndian(const std::string &bytes)
{
    std::uint64_t bits = 0;
    // The cap keeps the shift below 64 bits, and bytes after the eighth are ignored. The bytes 2,
    // 1 give 258; a lone 0xFF gives 255 rather than -1, since no sign is extended.
    const std::size_t count = std::min<std::size_t>(bytes.size(), 8);
    for (std::size_t i = 0; i < count; ++i)
        bits |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return bits;
}

// Looks at members that are already converted, so a payload that was itself an object, a number or
// null does not count and the caller goes on to the next wrapper key.
std::optional<std::string> wrapperPayload(const ConvexResultValue::Object &entries, const char *key)
{
    auto found = entries.find(key);
    if (found == entries.end() || found->second.kind() != ConvexResultValue::Kind::string)
        return std::nullopt;
    return paddedBase64(*found->second.stringValue());
}

std::string composed(const std::string &text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

// The fewest digits that read back as the same double; 0.1 gives "0.1". The end comes from
// result.ptr because no terminator is written.
std::string shortestDouble(double number)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// Declared ahead because description() calls it before its definition below.
void appendDescription(std::string &out, const ConvexResultValue &value);

} // namespace

ConvexResultValue ConvexResultValue::fromJson(const JSONTreeValue &json)
{
    switch (json.kind()) {
    case JSONTreeValue::Kind::null: return ConvexResultValue();
    case JSONTreeValue::Kind::boolean: return boolean(json.boolean());
    // Doubles hold integers exactly up to 2^53; beyond that they round, so 9007199254740993
    // becomes 9007199254740992.
    case JSONTreeValue::Kind::unsignedInteger: return number(double(json.unsignedInteger()));
    case JSONTreeValue::Kind::signedInteger: return number(double(json.signedInteger()));
    case JSONTreeValue::Kind::real: return number(json.real());
    case JSONTreeValue::Kind::text: return string(json.text());
    case JSONTreeValue::Kind::array: {
        Array elements;
        elements.reserve(json.array().size());
        for (const JSONTreeValue &element : json.array())
            elements.push_back(fromJson(element));
        return array(std::move(elements));
    }
    case JSONTreeValue::Kind::object: {
        Object entries;
        // Should a name occur twice, the later member replaces the earlier one.
        for (const auto &[key, member] : json.object())
            entries.insert_or_assign(key, fromJson(member));
        // The wrapper keys are tried in a fixed order and the first usable payload decides the
        // result; other members of that object are then dropped. The bits are read as signed
        // before the conversion to double, so eight 0xFF bytes give -1.
        if (auto payload = wrapperPayload(entries, "$integer"))
            return number(double(std::bit_cast<std::int64_t>(littleEndian(*payload))));
        // Here the same eight bytes are the bit pattern of the double itself, which is how NaN,
        // the infinities and -0.0 come through.
        if (auto payload = wrapperPayload(entries, "$float"))
            return number(std::bit_cast<double>(littleEndian(*payload)));
        // The payload is taken whole, whatever its length; an empty text yields empty bytes.
        if (auto payload = wrapperPayload(entries, "$bytes"))
            return bytes(std::move(*payload));
        return object(std::move(entries));
    }
    }
    return ConvexResultValue();
}

ConvexResultValue ConvexResultValue::fromJsonText(const std::string &text)
{
    auto json = readJsonText(text);
    if (!json.ok())
        throw ConvexDecodingError("The given data was not valid JSON: " + json.error());
    return fromJson(json.value());
}

ConvexResultValue::Kind ConvexResultValue::kind() const
{
    // Relies on Kind listing its members in the order of the Storage alternatives, from bool at 0
    // to monostate at 6. A new kind must go into both at the same place.
    return Kind(m_storage.index());
}

std::optional<bool> ConvexResultValue::boolValue() const
{
    if (auto *flag = std::get_if<bool>(&m_storage))
        return *flag;
    return std::nullopt;
}

std::optional<double> ConvexResultValue::numberValue() const
{
    if (auto *value = std::get_if<double>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<std::int64_t> ConvexResultValue::intValue() const
{
    // The checks come before the cast because converting an out-of-range double to an integer is
    // undefined. 3.0 gives 3, 3.5 gives nothing, and -2^63 itself still fits.
    const auto *value = std::get_if<double>(&m_storage);
    // 2^63 is the first double past the range; every integral double below it fits.
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value || *value < -9223372036854775808.0
        || *value >= 9223372036854775808.0)
        return std::nullopt;
    return std::int64_t(*value);
}

std::optional<std::string> ConvexResultValue::stringValue() const
{
    if (auto *text = std::get_if<std::string>(&m_storage))
        return *text;
    return std::nullopt;
}

std::optional<std::string> ConvexResultValue::bytesValue() const
{
    // Bytes is a type of its own so that the variant can tell binary data from text, though both
    // hold a std::string.
    if (auto *data = std::get_if<Bytes>(&m_storage))
        return data->data;
    return std::nullopt;
}

const ConvexResultValue *ConvexResultValue::operator[](const std::string &key) const
{
    const Object *entries = objectValue();
    if (!entries)
        return nullptr;
    // The pointer refers into this value's own map, so it is good only while this value lives
    // unchanged.
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

const ConvexResultValue *ConvexResultValue::operator[](std::int64_t index) const
{
    const Array *elements = arrayValue();
    // The negative test must come before the unsigned cast, which would turn -1 into a huge index.
    if (!elements || index < 0 || std::uint64_t(index) >= elements->size())
        return nullptr;
    return &(*elements)[std::size_t(index)];
}

// Copies the whole tree into Qt types, children first. Text is read as UTF-8, while bytes go over
// unchanged.
QVariant ConvexResultValue::anyValue() const
{
    switch (kind()) {
    case Kind::boolean: return *boolValue();
    case Kind::number: return *numberValue();
    case Kind::string: return QString::fromStdString(std::get<std::string>(m_storage));
    case Kind::bytes: return QByteArray::fromStdString(std::get<Bytes>(m_storage).data);
    case Kind::array: {
        QVariantList list;
        for (const ConvexResultValue &element : *arrayValue())
            list.append(element.anyValue());
        return list;
    }
    case Kind::object: {
        QVariantMap map;
        for (const auto &[key, entry] : *objectValue())
            map.insert(QString::fromStdString(key), entry.anyValue());
        return map;
    }
    case Kind::null: break;
    }
    return QVariant();
}

std::string ConvexResultValue::description() const
{
    std::string out;
    appendDescription(out, *this);
    return out;
}

namespace {

void appendDescription(std::string &out, const ConvexResultValue &value)
{
    using Kind = ConvexResultValue::Kind;
    switch (value.kind()) {
    case Kind::null: out += "null"; break;
    case Kind::boolean: out += *value.boolValue() ? "true" : "false"; break;
    case Kind::number: {
        const double number = *value.numberValue();
        // Integral values below 1e15 are printed as integers, since the shortest form of 100000.0
        // would be "1e+05". The limit also keeps the cast within the 64-bit range.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 1e15)
            out += std::to_string(std::int64_t(number));
        else
            out += shortestDouble(number);
        break;
    }
    case Kind::string: out += '"' + *value.stringValue() + '"'; break;
    case Kind::bytes: out += "<" + std::to_string(value.bytesValue()->size()) + " bytes>"; break;
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const ConvexResultValue &element : *value.arrayValue()) {
            if (!first)
                out += ", ";
            first = false;
            appendDescription(out, element);
        }
        out += ']';
        break;
    }
    case Kind::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, entry] : *value.objectValue()) {
            if (!first)
                out += ", ";
            first = false;
            out += '"' + key + "\": ";
            appendDescription(out, entry);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

bool ConvexResultValue::operator==(const ConvexResultValue &other) const
{
    if (kind() != other.kind())
        return false;
    // Strings equal in composed form match even when their bytes differ. The default branch
    // compares the variants, which brings array elements and object entries back to this operator,
    // so nested strings follow the same rule; object keys are compared byte by byte.
    switch (kind()) {
    case Kind::string: return composed(*stringValue()) == composed(*other.stringValue());
    case Kind::number: return *numberValue() == *other.numberValue();
    default: return m_storage == other.m_storage;
    }
}

} // namespace convex
