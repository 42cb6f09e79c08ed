#pragma once

#include "model/JsonCoding.h"

#include <QString>

#include <optional>

// The JSON text of block configurations and cached results: compact, and unreadable text
// counts as no record (the blocks then behave as unconfigured or uncached).
namespace config_json {

// None when the tree holds a NaN or an infinity (which JSON cannot hold) or text that is no UTF-8.
std::optional<QString> write(const json_coding::Json &json);

// The tree of a text; none when it is no JSON.
std::optional<json_coding::Json> parse(const QString &text);

// T::fromJson over a parsed tree; none when the tree is not the record, and then problem (when
// given) says why.
template <typename T>
std::optional<T> decode(const json_coding::Json &json, QString *problem = nullptr)
{
    try {
        return T::fromJson(json);
    } catch (const DecodingError &error) {
        if (problem)
            *problem = error.codingPath().isEmpty() ? error.description()
                                                    : error.codingPath().join(u'.') + QStringLiteral(": ") + error.description();
        return std::nullopt;
    }
}

// T::fromJson over the parsed text; none when the text is no JSON or not the record, and then
// problem (when given) says why.
template <typename T>
std::optional<T> read(const QString &text, QString *problem = nullptr)
{
    const std::optional<json_coding::Json> json = parse(text);
    if (!json) {
        if (problem)
            *problem = QStringLiteral("it is not JSON");
        return std::nullopt;
    }
    return decode<T>(*json, problem);
}

} // namespace config_json
