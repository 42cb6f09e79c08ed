#include "drivers/mongodb/JSONDecoder.h"

#include <nlohmann/json.hpp>

namespace {

DecodingError corrupted(const char *description)
{
    return DecodingError(DecodingError::Kind::dataCorrupted, QString::fromUtf8(description));
}

// Builds the tree from nlohmann's SAX events; members stay in order, duplicates stay apart.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<JSONTreeValue> root;
    bool tooDeep = false;

    bool null() override { return add(JSONTreeValue()); }
    bool boolean(bool value) override { return add(JSONTreeValue(JSONTreeValue::Storage(value))); }
    bool number_integer(number_integer_t value) override
    {
        return add(JSONTreeValue(JSONTreeValue::Storage(std::int64_t(value))));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return add(JSONTreeValue(JSONTreeValue::Storage(std::uint64_t(value))));
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        return add(JSONTreeValue(JSONTreeValue::Storage(double(value))));
    }
    bool string(string_t &value) override { return add(JSONTreeValue(JSONTreeValue::Storage(std::move(value)))); }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(JSONTreeValue::Object()); }
    bool key(string_t &value) override
    {
        m_pendingKeys.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JSONTreeValue::Array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    std::vector<JSONTreeValue> m_stack;
    std::vector<std::string> m_pendingKeys;

    bool open(JSONTreeValue::Storage container)
    {
        if (int(m_stack.size()) >= JSONDecoder::maxDepth) {
            tooDeep = true;
            return false;
        }
        m_stack.emplace_back(std::move(container));
        m_pendingKeys.emplace_back();
        return true;
    }

    bool close()
    {
        JSONTreeValue done = std::move(m_stack.back());
        m_stack.pop_back();
        m_pendingKeys.pop_back();
        return add(std::move(done));
    }

    bool add(JSONTreeValue value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return true;
        }
        auto &parent = m_stack.back().storage();
        if (auto *object = std::get_if<JSONTreeValue::Object>(&parent))
            object->emplace_back(std::move(m_pendingKeys.back()), std::move(value));
        else
            std::get<JSONTreeValue::Array>(parent).push_back(std::move(value));
        return true;
    }
};

} // namespace

const char *JSONTreeValue::typeName(Kind kind)
{
    switch (kind) {
    case Kind::null: return "NSNull";
    case Kind::boolean: return "Bool";
    case Kind::unsignedInteger: return "UInt64";
    case Kind::signedInteger: return "Int64";
    case Kind::real: return "Double";
    case Kind::text: return "String";
    case Kind::array: return "Array<Any>";
    case Kind::object: return "Document";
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
    // nlohmann skips a byte-order mark by itself; strict JSON text has none.
    if (data.startsWith("\xEF\xBB\xBF")) {
        error = corrupted("Failed to parse JSON");
        return;
    }
    TreeBuilder builder;
    const bool ok = nlohmann::json::sax_parse(data.constData(), data.constData() + data.size(), &builder,
                                              nlohmann::json::input_format_t::json, true, false);
    if (!ok) {
        error = corrupted("Failed to parse JSON");
        return;
    }
    if (!builder.root) {
        error = corrupted("Failed to get root value");
        return;
    }
    parsedResult = std::move(builder.root);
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
