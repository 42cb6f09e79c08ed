#pragma once

#include "convex-client/bindings/ConvexResultValue.h"
#include "convex-client/value/JsonReading.h"
#include "platform/Base64.h"

#include <bit>
#include <concepts>
#include <cstring>
#include <optional>
#include <string>

namespace convex {

// How a result's JSON becomes the type a caller asks for. Records of the caller's own provide
// `static T decodeConvexJson(const JSONTreeValue &)`; failures throw ConvexDecodingError.
template <typename T>
struct ConvexResultDecoder {
    static T decode(const JSONTreeValue &json) { return T::decodeConvexJson(json); }
};

template <>
struct ConvexResultDecoder<ConvexResultValue> {
    static ConvexResultValue decode(const JSONTreeValue &json) { return ConvexResultValue::fromJson(json); }
};

template <>
struct ConvexResultDecoder<std::string> {
    static std::string decode(const JSONTreeValue &json)
    {
        if (json.kind() != JSONTreeValue::Kind::text)
            throw ConvexDecodingError(invalidType(json, "a string"));
        return json.text();
    }
};

template <>
struct ConvexResultDecoder<std::optional<std::string>> {
    static std::optional<std::string> decode(const JSONTreeValue &json)
    {
        if (json.isNull())
            return std::nullopt;
        return ConvexResultDecoder<std::string>::decode(json);
    }
};

// The whole result text decoded into T.
template <typename T>
T decodeConvexResult(const std::string &jsonText)
{
    if constexpr (std::is_same_v<T, CanonicalConvexResult>) {
        return CanonicalConvexResult{ConvexResultValue::fromJsonText(jsonText), jsonText};
    } else {
        auto json = readJsonText(jsonText);
        if (!json.ok())
            throw ConvexDecodingError("The given data was not valid JSON: " + json.error());
        return ConvexResultDecoder<T>::decode(json.value());
    }
}

namespace detail {

// The decoded payload of a one-member wrapper such as {"$integer": "<base64>"}.
inline std::string wrapperBytes(const JSONTreeValue &json, const char *key, std::size_t width)
{
    if (json.kind() != JSONTreeValue::Kind::object)
        throw ConvexDecodingError(invalidType(json, "an object"));
    for (const auto &[name, value] : json.object()) {
        if (name != key)
            continue;
        if (value.kind() != JSONTreeValue::Kind::text)
            throw ConvexDecodingError(invalidType(value, "a string"));
        auto decoded = Base64::decode(value.text());
        auto *bytes = std::get_if<std::string>(&decoded);
        if (!bytes || value.text().size() % 4 != 0)
            throw ConvexDecodingError(std::string(key) + " is not base64 text");
        if (bytes->size() < width)
            throw ConvexDecodingError(std::string(key) + " holds " + std::to_string(bytes->size()) + " bytes, fewer than "
                                      + std::to_string(width));
        return std::move(*bytes);
    }
    throw ConvexDecodingError(std::string("missing field `") + key + "`");
}

template <std::integral I>
I littleEndianInteger(const std::string &bytes)
{
    std::make_unsigned_t<I> bits = 0;
    for (std::size_t i = 0; i < sizeof(I); ++i)
        bits |= std::make_unsigned_t<I>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return I(bits);
}

} // namespace detail

// Record fields that read a Convex integer or float wrapper into a native number.
template <std::integral I>
struct ConvexInt {
    I wrappedValue{};
    bool operator==(const ConvexInt &) const = default;
    // The low bytes of the "$integer" payload; a plain JSON number is refused.
    static ConvexInt decodeConvexJson(const JSONTreeValue &json)
    {
        return {detail::littleEndianInteger<I>(detail::wrapperBytes(json, "$integer", sizeof(I)))};
    }
};

template <std::integral I>
struct OptionalConvexInt {
    std::optional<I> wrappedValue;
    bool operator==(const OptionalConvexInt &) const = default;
    // Anything that is not an object, null included, is absent.
    static OptionalConvexInt decodeConvexJson(const JSONTreeValue &json)
    {
        if (json.kind() != JSONTreeValue::Kind::object)
            return {};
        return {ConvexInt<I>::decodeConvexJson(json).wrappedValue};
    }
};

template <std::floating_point F>
struct ConvexFloat {
    F wrappedValue{};
    bool operator==(const ConvexFloat &) const = default;
    // The "$float" wrapper or a plain JSON number.
    static ConvexFloat decodeConvexJson(const JSONTreeValue &json)
    {
        switch (json.kind()) {
        case JSONTreeValue::Kind::object: {
            const std::string bytes = detail::wrapperBytes(json, "$float", 8);
            return {F(std::bit_cast<double>(detail::littleEndianInteger<std::uint64_t>(bytes)))};
        }
        case JSONTreeValue::Kind::real: return {F(json.real())};
        case JSONTreeValue::Kind::signedInteger: return {F(json.signedInteger())};
        case JSONTreeValue::Kind::unsignedInteger: return {F(json.unsignedInteger())};
        default: throw ConvexDecodingError(invalidType(json, "a number"));
        }
    }
};

template <std::floating_point F>
struct OptionalConvexFloat {
    std::optional<F> wrappedValue;
    bool operator==(const OptionalConvexFloat &) const = default;
    // A wrapper's errors pass through; any other value that is no number is absent.
    static OptionalConvexFloat decodeConvexJson(const JSONTreeValue &json)
    {
        switch (json.kind()) {
        case JSONTreeValue::Kind::object:
        case JSONTreeValue::Kind::real:
        case JSONTreeValue::Kind::signedInteger:
        case JSONTreeValue::Kind::unsignedInteger: return {ConvexFloat<F>::decodeConvexJson(json).wrappedValue};
        default: return {};
        }
    }
};

// A record's field: the member under `key` decoded as T. The optional holders read a missing member
// as absent; every other T requires it.
template <typename T>
T decodeConvexField(const JSONTreeValue &object, std::string_view key)
{
    if (object.kind() != JSONTreeValue::Kind::object)
        throw ConvexDecodingError(invalidType(object, "an object"));
    for (const auto &[name, value] : object.object()) {
        if (name == key)
            return ConvexResultDecoder<T>::decode(value);
    }
    if constexpr (requires { T{}.wrappedValue.has_value(); })
        return T{};
    else
        throw ConvexDecodingError("missing field `" + std::string(key) + "`");
}

} // namespace convex
