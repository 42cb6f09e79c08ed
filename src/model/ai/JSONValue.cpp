/*
 * Converts JSONValue to and from two other trees, nlohmann JSON and Qt's QVariant, and gives it
 * equality and a hash. The conversions walk the tree recursively: each picks a branch from the
 * kind or type of the value at hand and calls itself for array elements and object members.
 * Reading JSON is strict and throws for what it cannot hold, while reading a QVariant falls back
 * to text. Integers and floating-point numbers stay separate kinds throughout, and equality and
 * hashing rely on that.
 */
#include "model/ai/JSONValue.h"

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QHashFunctions>

#include <cmath>
#include <limits>

using Json = JSONValue::Json;

Json JSONValue::toJson() const
{
    // kind() is the index of the variant's active alternative, so within a case the matching
    // accessor is not null and can be dereferenced. This holds for every switch over kind() here,
    // and it needs Kind to list its values in the order of the variant's types.
    switch (kind()) {
    case Kind::null: return nullptr;
    case Kind::boolean: return *boolValue();
    case Kind::integer: return *intValue();
    case Kind::floating:
        // nlohmann would write null here and lose the value silently.
        if (!std::isfinite(*doubleValue()))
            throw JSONValueEncodingError("A non-finite number cannot be written as JSON");
        return *doubleValue();
    case Kind::string: return stringValue()->toStdString();
    case Kind::array: {
        Json array = Json::array();
        for (const JSONValue &element : *arrayValue())
            array.push_back(element.toJson());
        return array;
    }
    case Kind::object: return objectToJson(*objectValue());
    }
    return nullptr;
}

// Members are written in the map's key order. Json keeps insertion order, so an object read as
// {"b":1,"a":2} is written back as {"a":2,"b":1}.
Json JSONValue::objectToJson(const Object &object)
{
    Json result = Json::object();
    for (const auto &[key, value] : object)
        result[key.toStdString()] = value.toJson();
    return result;
}

// A case that cannot give a value breaks out of the switch to the throw at the end. Children get
// the parent's path unchanged, so the error carries the path the caller passed in, not the
// position of the bad element.
JSONValue JSONValue::fromJson(const Json &json, const QStringList &path)
{
    switch (json.type()) {
    case Json::value_t::null: return nullptr;
    case Json::value_t::boolean: return json.get<bool>();
    case Json::value_t::number_integer: return json.get<qint64>();
    // nlohmann's parser stores non-negative integers as unsigned, so an ordinary 5 arrives here
    // and must still become an integer. Only values above 9223372036854775807 turn into a double,
    // which may round: 9223372036854775809 becomes 9223372036854775808.0.
    case Json::value_t::number_unsigned: {
        const auto value = json.get<quint64>();
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(value);
        return double(value);
    }
    case Json::value_t::number_float: {
        const double value = json.get<double>();
        if (std::isfinite(value))
            return value;
        break;
    }
    case Json::value_t::string: return QString::fromStdString(json.get_ref<const std::string &>());
    case Json::value_t::array: {
        Array elements;
        elements.reserve(json.size());
        try {
            for (const Json &element : json)
                elements.push_back(fromJson(element, path));
        } catch (const DecodingError &) {
            break; // the error names the outermost value that could not be read
        }
        return elements;
    }
    case Json::value_t::object: {
        Object members;
        try {
            for (const auto &[key, value] : json.items())
                members.emplace(QString::fromStdString(key), fromJson(value, path));
        } catch (const DecodingError &) {
            break;
        }
        return members;
    }
    default: break;
    }
    json_coding::throwDataCorrupted(QStringLiteral("Unsupported JSON value"), path);
}

JSONValue::Object JSONValue::objectFromJson(const Json &json, const QStringList &path)
{
    if (!json.is_object())
        json_coding::throwTypeMismatch(QStringLiteral("a dictionary"), json, path);
    // The check above guarantees that fromJson returns the object kind or throws, so objectValue()
    // is not null.
    JSONValue value = fromJson(json, path);
    return *value.objectValue();
}

QVariant JSONValue::toAny() const
{
    switch (kind()) {
    // Null becomes a valid QVariant holding nullptr, so it stays distinct from an unset QVariant;
    // isNullMarker accepts both on the way back.
    case Kind::null: return QVariant::fromValue(nullptr);
    case Kind::boolean: return *boolValue();
    case Kind::integer: return *intValue();
    case Kind::floating: return *doubleValue();
    case Kind::string: return *stringValue();
    case Kind::array: return toAny(*arrayValue());
    case Kind::object: return toAny(*objectValue());
    }
    return {};
}

QVariantList JSONValue::toAny(const Array &elements)
{
    QVariantList list;
    list.reserve(qsizetype(elements.size()));
    for (const JSONValue &element : elements)
        list.append(element.toAny());
    return list;
}

QVariantMap JSONValue::toAny(const Object &members)
{
    QVariantMap map;
    for (const auto &[key, value] : members)
        map.insert(key, value.toAny());
    return map;
}

bool JSONValue::isNullMarker(const QVariant &value)
{
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

// Undoes toAny and also accepts types toAny does not produce, such as QStringList, QVariantHash
// and the narrower integers. It does not throw for a type it does not know.
JSONValue JSONValue::fromAny(const QVariant &value)
{
    if (isNullMarker(value))
        return nullptr;
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Same limit as in fromJson: a value above the largest qint64 becomes a double, since a
        // plain cast would make it negative.
        const qulonglong number = value.toULongLong();
        if (number <= qulonglong(std::numeric_limits<qint64>::max()))
            return qint64(number);
        return double(number);
    }
    case QMetaType::Float:
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QString: return value.toString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Array elements;
        for (const QVariant &element : value.toList())
            elements.push_back(fromAny(element));
        return elements;
    }
    case QMetaType::QVariantMap: return objectFromAny(value.toMap());
    case QMetaType::QVariantHash: {
        Object members;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            members.emplace(it.key(), fromAny(it.value()));
        return members;
    }
    // Other types leave the switch and are stored as a string: a QDate becomes its date text, and
    // a type without a conversion to QString becomes its type name. Such values do not regain
    // their type through toAny.
    default: break;
    }
    // Outside the untyped tree: its textual description.
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromUtf8(value.metaType().name());
}

JSONValue::Object JSONValue::objectFromAny(const QVariantMap &members)
{
    Object object;
    for (auto it = members.begin(); it != members.end(); ++it)
        object.emplace(it.key(), fromAny(it.value()));
    return object;
}

// Differing kinds end the comparison before any accessor is dereferenced. Arrays and objects
// compare through their containers, which call this operator again for nested values. Doubles
// compare exactly, so a value holding a NaN is not equal even to itself.
bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::null: return true;
    case JSONValue::Kind::boolean: return *a.boolValue() == *b.boolValue();
    case JSONValue::Kind::integer: return *a.intValue() == *b.intValue();
    case JSONValue::Kind::floating: return *a.doubleValue() == *b.doubleValue();
    case JSONValue::Kind::string: return *a.stringValue() == *b.stringValue();
    case JSONValue::Kind::array: return *a.arrayValue() == *b.arrayValue();
    case JSONValue::Kind::object: return *a.objectValue() == *b.objectValue();
    }
    return false;
}

// Must agree with operator==: equal values have to give equal hashes. The kind goes in first
// because integer 1 and double 1.0 are unequal.
size_t qHash(const JSONValue &value, size_t seed)
{
    seed = qHashMulti(seed, int(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::null: return seed;
    case JSONValue::Kind::boolean: return qHash(*value.boolValue(), seed);
    case JSONValue::Kind::integer: return qHash(*value.intValue(), seed);
    case JSONValue::Kind::floating: {
        const double number = *value.doubleValue();
        return qHash(number == 0.0 ? 0.0 : number, seed); // -0.0 and 0.0 are equal
    }
    case JSONValue::Kind::string: return qHash(*value.stringValue(), seed);
    // Each result seeds the next element, so order counts and [1,2] normally hashes differently
    // from [2,1]. Objects can be chained the same way because the map yields equal objects in the
    // same key order.
    case JSONValue::Kind::array:
        for (const JSONValue &element : *value.arrayValue())
            seed = qHash(element, seed);
        return seed;
    case JSONValue::Kind::object:
        for (const auto &[key, member] : *value.objectValue())
            seed = qHash(member, qHash(key, seed));
        return seed;
    }
    return seed;
}
