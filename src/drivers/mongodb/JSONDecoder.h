#pragma once

#include "model/CodingError.h"
#include "platform/JSONTree.h"

#include <QByteArray>

#include <optional>

// The name of a JSON kind in the driver's messages: String, UInt64, Int64, Double, Bool, NSNull, Array<Any>, Document.
const char *jsonKindName(JSONTreeValue::Kind kind);

// Reads strict RFC 8259 JSON into a JSONTreeValue, with the driver's nesting limit and messages.
class JSONDecoder {
public:
    static constexpr int maxDepth = 100;

    explicit JSONDecoder(QByteArray data) : data(std::move(data)) { }

    QByteArray data;
    std::optional<JSONTreeValue> parsedResult;
    std::optional<DecodingError> error;

    void parse();
    // The root object's members; throws the recorded error, or "Root is not a JSON object".
    const JSONTreeValue::Object &rootObject() const;
};
