#include "drivers/mongodb/JSONDecoder.h"

namespace {

DecodingError corrupted(const char *description)
{
    return DecodingError(DecodingError::Kind::dataCorrupted, QString::fromUtf8(description));
}

} // namespace

const char *jsonKindName(JSONTreeValue::Kind kind)
{
    switch (kind) {
    case JSONTreeValue::Kind::null: return "NSNull";
    case JSONTreeValue::Kind::boolean: return "Bool";
    case JSONTreeValue::Kind::unsignedInteger: return "UInt64";
    case JSONTreeValue::Kind::signedInteger: return "Int64";
    case JSONTreeValue::Kind::real: return "Double";
    case JSONTreeValue::Kind::text: return "String";
    case JSONTreeValue::Kind::array: return "Array<Any>";
    case JSONTreeValue::Kind::object: return "Document";
    }
    return "Unknown";
}

void JSONDecoder::parse()
{
    parsedResult.reset();
    error.reset();
    if (data.isNull()) {
        error = corrupted("Could not access data buffer");
        return;
    }
    auto result = readJSONTree(std::string_view(data.constData(), std::size_t(data.size())), maxDepth);
    if (auto *tree = std::get_if<JSONTreeValue>(&result))
        parsedResult = std::move(*tree);
    else
        error = corrupted("Failed to parse JSON");
}

const JSONTreeValue::Object &JSONDecoder::rootObject() const
{
    if (error)
        throw *error;
    if (!parsedResult)
        throw corrupted("Failed to get root value");
    if (parsedResult->kind() != JSONTreeValue::Kind::object)
        throw corrupted("Root is not a JSON object");
    return parsedResult->object();
}
