/*
 * Translates the Messages request and response values to JSON and back, one toJson and fromJson
 * pair per type. Encoding runs from the request or response down through lists and blocks, and an
 * optional that is unset leaves its key out. Decoding runs the same way down and carries a path of
 * keys and array indexes, so a DecodingError can name the exact member that failed. The first
 * error ends the whole decode, except that a response passes over block types it does not know.
 * Nothing here keeps state between calls.
 */
#include "model/ai/AnthropicMessages.h"

#include "model/JsonCoding.h"

using namespace json_coding;
using anthropic::Json;

namespace {


// Absent or null: none.
const Json *optionalMember(const Json &object, const QString &name)
{
    // The result points into the caller's object, so it is valid only while that object lives
    // unchanged.
    const auto it = object.find(name.toStdString());
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Only an absent or null member gives none. A member of another type still goes to decodeInt64 and
// is not treated as missing.
std::optional<qint64> decodeOptionalInt(const Json &object, const QString &name, const QStringList &path)
{
    if (const Json *member = optionalMember(object, name))
        return decodeInt64(*member, appended(path, name));
    return std::nullopt;
}

// Shared by the blocks and tool definitions that may carry a cache marker. The key is added to the
// path before descending, so an error inside the marker is reported below "cache_control".
std::optional<CacheControl> decodeOptionalCacheControl(const Json &object, const QStringList &path)
{
    if (const Json *member = optionalMember(object, QStringLiteral("cache_control")))
        return CacheControl::fromJson(*member, appended(path, QStringLiteral("cache_control")));
    return std::nullopt;
}

// Looks the key up under the parent's path but decodes under the member's own path, so a missing
// key and a wrong type are each reported at the right level.
QString requiredString(const Json &object, const QString &name, const QStringList &path)
{
    return decodeString(requireKey(object, name, path), appended(path, name));
}

// Returns a reference into the given object, not a copy; the object must outlive its use. The
// check here is what lets decodeList index the value without testing it again.
const Json &requiredArray(const Json &object, const QString &name, const QStringList &path)
{
    const Json &member = requireKey(object, name, path);
    if (!member.is_array())
        throwTypeMismatch(QStringLiteral("an array"), member, appended(path, name));
    return member;
}

// Decodes the elements in order, adding each index to the path: under "messages", the third
// element is decoded with the path "messages", "2". The caller must already have checked that the
// value is an array.
template <typename T>
QList<T> decodeList(const Json &array, const QStringList &path)
{
    QList<T> result;
    result.reserve(qsizetype(array.size()));
    for (size_t i = 0; i < array.size(); ++i)
        result.append(T::fromJson(array[i], appended(path, QString::number(i))));
    return result;
}

// Starts from an explicit array so that an empty list is written as [] and not as null, which
// requiredArray would reject on the way back.
template <typename T>
Json encodeList(const QList<T> &items)
{
    Json array = Json::array();
    for (const T &item : items)
        array.push_back(item.toJson());
    return array;
}

// Leaves the object untouched when there is no marker, so no null "cache_control" is ever written.
void putCacheControl(Json &object, const std::optional<CacheControl> &cacheControl)
{
    if (cacheControl)
        object["cache_control"] = cacheControl->toJson();
}

} // namespace

Json CacheControl::toJson() const
{
    // A braced list made up only of pairs that begin with a string becomes a JSON object, here
    // with the single key "type".
    Json json = {{"type", type.toStdString()}};
    if (ttl)
        json["ttl"] = ttl->toStdString();
    return json;
}

CacheControl CacheControl::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    // Members of a braced list are evaluated left to right, so a bad "type" is reported before a
    // bad "ttl". The order must also match the field order of the struct.
    return {requiredString(json, QStringLiteral("type"), path), decodeOptionalString(json, QStringLiteral("ttl"), path)};
}

Json SystemContentBlock::toJson() const
{
    Json json = {{"type", type.toStdString()}, {"text", text.toStdString()}};
    putCacheControl(json, cacheControl);
    return json;
}

SystemContentBlock SystemContentBlock::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    // The type text is kept as read, without checking that it is "text".
    return {requiredString(json, QStringLiteral("type"), path), requiredString(json, QStringLiteral("text"), path),
            decodeOptionalCacheControl(json, path)};
}

Json AnthropicToolDefinition::toJson() const
{
    // The schema is converted by JSONValue, which throws for a non-finite number, so a tool
    // definition can fail to encode.
    Json json = {{"name", name.toStdString()},
                 {"description", description.toStdString()},
                 {"input_schema", JSONValue::objectToJson(inputSchema)}};
    putCacheControl(json, cacheControl);
    return json;
}

AnthropicToolDefinition AnthropicToolDefinition::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    const QString schemaKey = QStringLiteral("input_schema");
    // These values fill the struct by position. Name and description are both strings, so swapping
    // them would compile and silently mix them up.
    return {requiredString(json, QStringLiteral("name"), path), requiredString(json, QStringLiteral("description"), path),
            JSONValue::objectFromJson(requireKey(json, schemaKey, path), appended(path, schemaKey)),
            decodeOptionalCacheControl(json, path)};
}

Json ContentBlock::toJson() const
{
    // Picks the JSON form from the block's type at compile time, since the cases have different
    // fields. The lambda names Json as its return type because several branches return bare braced
    // lists, from which no type could be deduced.
    return std::visit(
        [](const auto &block) -> Json {
            using Case = std::decay_t<decltype(block)>;
            if constexpr (std::is_same_v<Case, Text>) {
                Json json = {{"type", "text"}, {"text", block.text.toStdString()}};
                putCacheControl(json, block.cacheControl);
                return json;
            } else if constexpr (std::is_same_v<Case, Thinking>) {
                return {{"type", "thinking"},
                        {"thinking", block.thinking.toStdString()},
                        {"signature", block.signature.toStdString()}};
            } else if constexpr (std::is_same_v<Case, RedactedThinking>) {
                return {{"type", "redacted_thinking"}, {"data", block.data.toStdString()}};
            } else if constexpr (std::is_same_v<Case, ToolUse>) {
                return {{"type", "tool_use"},
                        {"id", block.id.toStdString()},
                        {"name", block.name.toStdString()},
                        {"input", JSONValue::objectToJson(block.input)}};
            } else {
                // The last branch takes whatever the tests above did not match, which is
                // ToolResult alone. A new case in the variant needs its own branch before this
                // one.
                Json json = {{"type", "tool_result"},
                             {"tool_use_id", block.toolUseId.toStdString()},
                             {"content", block.content.toStdString()}};
                putCacheControl(json, block.cacheControl);
                return json;
            }
        },
        value);
}

ContentBlock ContentBlock::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    // The type is read first because it decides which other members are required.
    const QString type = requiredString(json, QStringLiteral("type"), path);
    if (type == QLatin1String("text"))
        return {Text{requiredString(json, QStringLiteral("text"), path), decodeOptionalCacheControl(json, path)}};
    // A missing signature is accepted and becomes an empty string. Writing the block again then
    // includes the "signature" key, so such a block does not come back as identical JSON.
    if (type == QLatin1String("thinking"))
        return {Thinking{requiredString(json, QStringLiteral("thinking"), path),
                         decodeOptionalString(json, QStringLiteral("signature"), path).value_or(QString())}};
    if (type == QLatin1String("redacted_thinking"))
        return {RedactedThinking{requiredString(json, QStringLiteral("data"), path)}};
    // The input must be present even for a tool that takes no arguments; an empty object is
    // enough.
    if (type == QLatin1String("tool_use")) {
        const QString inputKey = QStringLiteral("input");
        return {ToolUse{requiredString(json, QStringLiteral("id"), path), requiredString(json, QStringLiteral("name"), path),
                        JSONValue::objectFromJson(requireKey(json, inputKey, path), appended(path, inputKey))}};
    }
    // The content is read as a plain string, so a result whose content is an array of blocks is
    // refused.
    if (type == QLatin1String("tool_result"))
        return {ToolResult{requiredString(json, QStringLiteral("tool_use_id"), path),
                           requiredString(json, QStringLiteral("content"), path), decodeOptionalCacheControl(json, path)}};
    // Unlike a response, a request fails on an unknown block type. The path ends at "type", the
    // member that holds the unexpected value. The function has no return after this, so the call
    // must not come back.
    throwDataCorrupted(QStringLiteral("Unknown content block type: ") + type, appended(path, QStringLiteral("type")));
}

// Writes the content in the form it is held: a string stays a string and is not wrapped in a text
// block. The two forms therefore survive a round trip as distinct values.
Json AnthropicMessage::toJson() const
{
    Json json = {{"role", role == Role::user ? "user" : "assistant"}};
    if (const auto *text = std::get_if<QString>(&content))
        json["content"] = text->toStdString();
    else
        json["content"] = encodeList(std::get<QList<ContentBlock>>(content));
    return json;
}

AnthropicMessage AnthropicMessage::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    const QString roleText = requiredString(json, QStringLiteral("role"), path);
    AnthropicMessage message;
    // Only these two spellings are accepted, and the comparison is case-sensitive: "User" is an
    // error.
    if (roleText == QLatin1String("user"))
        message.role = Role::user;
    else if (roleText == QLatin1String("assistant"))
        message.role = Role::assistant;
    else
        throwDataCorrupted(QStringLiteral("Unknown role: ") + roleText, appended(path, QStringLiteral("role")));

    const QString contentKey = QStringLiteral("content");
    const Json &content = requireKey(json, contentKey, path);
    // The JSON type alone selects the form. "hi" becomes a QString, while an array holding one
    // text block becomes a list of one block, and the two do not compare equal.
    if (content.is_string())
        message.content = QString::fromStdString(content.get<std::string>());
    else if (content.is_array())
        message.content = decodeList<ContentBlock>(content, appended(path, contentKey));
    else
        throwTypeMismatch(QStringLiteral("an array"), content, appended(path, contentKey));
    return message;
}

Json ThinkingConfig::toJson() const
{
    // The budget is dropped for the adaptive kind, even if the field was set by hand.
    if (kind == Kind::adaptive)
        return {{"type", "adaptive"}};
    return {{"type", "enabled"}, {"budget_tokens", budgetTokens}};
}

ThinkingConfig ThinkingConfig::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    // Every type other than "adaptive" is read as enabled and so must have "budget_tokens"; the
    // type text itself is not checked further.
    if (requiredString(json, QStringLiteral("type"), path) == QLatin1String("adaptive"))
        return adaptive();
    const QString budgetKey = QStringLiteral("budget_tokens");
    return enabled(decodeInt64(requireKey(json, budgetKey, path), appended(path, budgetKey)));
}

Json BedrockAnthropicRequest::toJson() const
{
    Json json = {{"anthropic_version", anthropicVersion.toStdString()}};
    // An empty list is still written, as []. Only an unset optional leaves the key out, and
    // fromJson keeps the same distinction.
    if (anthropicBeta) {
        Json beta = Json::array();
        for (const QString &name : *anthropicBeta)
            beta.push_back(name.toStdString());
        json["anthropic_beta"] = beta;
    }
    json["max_tokens"] = maxTokens;
    // System, messages and tools are written even when empty, because fromJson requires all three
    // keys to hold arrays.
    json["system"] = encodeList(system);
    json["messages"] = encodeList(messages);
    json["tools"] = encodeList(tools);
    if (thinking)
        json["thinking"] = thinking->toJson();
    return json;
}

BedrockAnthropicRequest BedrockAnthropicRequest::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    BedrockAnthropicRequest request;
    request.anthropicVersion = requiredString(json, QStringLiteral("anthropic_version"), path);
    // Null counts as absent here, unlike an empty array, which gives a list that is set but has no
    // names.
    if (const Json *beta = optionalMember(json, QStringLiteral("anthropic_beta"))) {
        const QStringList betaPath = appended(path, QStringLiteral("anthropic_beta"));
        // The list holds plain strings, so it cannot go through decodeList, which needs a fromJson
        // on its element type. The array check and the index paths are therefore repeated by hand.
        if (!beta->is_array())
            throwTypeMismatch(QStringLiteral("an array"), *beta, betaPath);
        QStringList names;
        for (size_t i = 0; i < beta->size(); ++i)
            names.append(decodeString((*beta)[i], appended(betaPath, QString::number(i))));
        request.anthropicBeta = names;
    }
    // The limit is required on reading and only decoded as an integer; its range is not checked,
    // so zero or a negative number passes.
    const QString maxKey = QStringLiteral("max_tokens");
    request.maxTokens = decodeInt64(requireKey(json, maxKey, path), appended(path, maxKey));
    request.system = decodeList<SystemContentBlock>(requiredArray(json, QStringLiteral("system"), path),
                                                    appended(path, QStringLiteral("system")));
    request.messages = decodeList<AnthropicMessage>(requiredArray(json, QStringLiteral("messages"), path),
                                                    appended(path, QStringLiteral("messages")));
    request.tools = decodeList<AnthropicToolDefinition>(requiredArray(json, QStringLiteral("tools"), path),
                                                        appended(path, QStringLiteral("tools")));
    // An absent or null configuration leaves the optional unset, which is different from one of
    // the adaptive kind.
    if (const Json *thinking = optionalMember(json, QStringLiteral("thinking")))
        request.thinking = ThinkingConfig::fromJson(*thinking, appended(path, QStringLiteral("thinking")));
    return request;
}

Json ResponseContentBlock::toJson() const
{
    return std::visit(
        [](const auto &block) -> Json {
            using Case = std::decay_t<decltype(block)>;
            if constexpr (std::is_same_v<Case, Text>) {
                return {{"type", "text"}, {"text", block.text.toStdString()}};
            } else if constexpr (std::is_same_v<Case, Thinking>) {
                return {{"type", "thinking"},
                        {"thinking", block.thinking.toStdString()},
                        {"signature", block.signature.toStdString()}};
            } else if constexpr (std::is_same_v<Case, RedactedThinking>) {
                return {{"type", "redacted_thinking"}, {"data", block.data.toStdString()}};
            } else {
                // The untyped input is turned back into JSONValue before encoding, reversing the
                // step in fromJson. It is held in a QVariantMap, which sorts by key, so the order
                // in which the model wrote the arguments is not kept.
                return {{"type", "tool_use"},
                        {"id", block.id.toStdString()},
                        {"name", block.name.toStdString()},
                        {"input", JSONValue::objectToJson(JSONValue::objectFromAny(block.input))}};
            }
        },
        value);
}

// This list must match the branches of fromJson. A type listed here without a branch there would
// make the whole response fail, and one with a branch there but missing here would be dropped from
// responses without notice.
bool ResponseContentBlock::isKnownType(const QString &type)
{
    return type == QLatin1String("text") || type == QLatin1String("thinking") ||
           type == QLatin1String("redacted_thinking") || type == QLatin1String("tool_use");
}

ResponseContentBlock ResponseContentBlock::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    const QString type = requiredString(json, QStringLiteral("type"), path);
    if (type == QLatin1String("text"))
        return {Text{requiredString(json, QStringLiteral("text"), path)}};
    // As in a request block, a missing signature is read as an empty string instead of failing the
    // answer.
    if (type == QLatin1String("thinking"))
        return {Thinking{requiredString(json, QStringLiteral("thinking"), path),
                         decodeOptionalString(json, QStringLiteral("signature"), path).value_or(QString())}};
    if (type == QLatin1String("redacted_thinking"))
        return {RedactedThinking{requiredString(json, QStringLiteral("data"), path)}};
    if (type == QLatin1String("tool_use")) {
        const QString inputKey = QStringLiteral("input");
        // The input is first read as a typed object, which ensures its root is an object, and then
        // flattened to the untyped tree that the tool handlers read.
        const auto input = JSONValue::objectFromJson(requireKey(json, inputKey, path), appended(path, inputKey));
        return {ToolUse{requiredString(json, QStringLiteral("id"), path), requiredString(json, QStringLiteral("name"), path),
                        JSONValue::toAny(input)}};
    }
    // Reached only when a block is decoded directly, since the response's loop filters such types
    // out first.
    throwDataCorrupted(QStringLiteral("Unknown response block type: ") + type, appended(path, QStringLiteral("type")));
}

Json BedrockAnthropicResponse::toJson() const
{
    Json json = {{"id", id.toStdString()}, {"type", type.toStdString()}, {"role", role.toStdString()},
                 {"content", encodeList(content)}};
    // A missing stop reason is omitted, as is missing usage below, so a reader can tell it from an
    // empty value.
    if (stopReason)
        json["stop_reason"] = stopReason->toStdString();
    if (usage) {
        // The two main counts go together, whereas each cache count is written only if set. A
        // cache count of 0 is written as 0 and stays distinct from an absent one.
        Json counts = {{"input_tokens", usage->inputTokens}, {"output_tokens", usage->outputTokens}};
        if (usage->cacheCreationInputTokens)
            counts["cache_creation_input_tokens"] = *usage->cacheCreationInputTokens;
        if (usage->cacheReadInputTokens)
            counts["cache_read_input_tokens"] = *usage->cacheReadInputTokens;
        json["usage"] = counts;
    }
    return json;
}

BedrockAnthropicResponse BedrockAnthropicResponse::fromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    BedrockAnthropicResponse response;
    response.id = requiredString(json, QStringLiteral("id"), path);
    response.type = requiredString(json, QStringLiteral("type"), path);
    response.role = requiredString(json, QStringLiteral("role"), path);
    const QStringList contentPath = appended(path, QStringLiteral("content"));
    const Json &content = requiredArray(json, QStringLiteral("content"), path);
    // Walks the array by hand instead of using decodeList so that single blocks can be left out.
    // The index in the path is the position in the JSON: for text, an unknown type and tool_use,
    // the list ends with two blocks, yet an error in the last is reported at "2".
    for (size_t i = 0; i < content.size(); ++i) {
        const QStringList blockPath = appended(contentPath, QString::number(i));
        // The object check comes before the type lookup. Tolerance covers unknown types only: an
        // element that is not an object, or has no "type", still fails the response.
        const Json &block = requireObject(content[i], blockPath);
        // A block kind added to the service later must not cost the whole answer.
        if (!ResponseContentBlock::isKnownType(requiredString(block, QStringLiteral("type"), blockPath)))
            continue;
        response.content.append(ResponseContentBlock::fromJson(block, blockPath));
    }
    response.stopReason = decodeOptionalString(json, QStringLiteral("stop_reason"), path);
    // Usage as a whole may be absent or null, but once present it must hold both the input and
    // output counts.
    if (const Json *usage = optionalMember(json, QStringLiteral("usage"))) {
        const QStringList usagePath = appended(path, QStringLiteral("usage"));
        requireObject(*usage, usagePath);
        Usage counts;
        counts.inputTokens = decodeInt64(requireKey(*usage, QStringLiteral("input_tokens"), usagePath),
                                         appended(usagePath, QStringLiteral("input_tokens")));
        counts.outputTokens = decodeInt64(requireKey(*usage, QStringLiteral("output_tokens"), usagePath),
                                          appended(usagePath, QStringLiteral("output_tokens")));
        // A count that is absent or null stays unset rather than becoming 0.
        counts.cacheCreationInputTokens =
            decodeOptionalInt(*usage, QStringLiteral("cache_creation_input_tokens"), usagePath);
        counts.cacheReadInputTokens = decodeOptionalInt(*usage, QStringLiteral("cache_read_input_tokens"), usagePath);
        response.usage = counts;
    }
    return response;
}
