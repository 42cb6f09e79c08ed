#include "convex-client/sync/SyncMessages.h"

#include "convex-client/value/JsonReading.h"
#include "platform/Base64.h"

#include <limits>
#include <span>

namespace convex {

namespace {

using Kind = JSONTreeValue::Kind;
using Storage = JSONTreeValue::Storage;

// ---------- decoding ----------

enum class FieldKind { any, sequence, string, boolean, u32, i64, strings };

struct FieldSpec {
    const char *name;
    FieldKind kind;
    bool required;
};

struct VariantSpec {
    const char *tag;
    std::vector<FieldSpec> fields;
};

struct UnionSpec {
    const char *name;
    std::vector<VariantSpec> variants;
};

using Fields = std::vector<std::optional<JSONTreeValue>>;

const UnionSpec serverMessageSpec{
    "ServerMessageJson",
    {
        {"Transition",
         {{"startVersion", FieldKind::any, true},
          {"endVersion", FieldKind::any, true},
          {"modifications", FieldKind::sequence, true},
          {"clientClockSkew", FieldKind::i64, false},
          {"serverTs", FieldKind::i64, false}}},
        {"MutationResponse",
         {{"requestId", FieldKind::u32, true},
          {"success", FieldKind::boolean, true},
          {"result", FieldKind::any, true},
          {"ts", FieldKind::string, false},
          {"logLines", FieldKind::strings, true},
          {"errorData", FieldKind::any, false}}},
        {"ActionResponse",
         {{"requestId", FieldKind::u32, true},
          {"success", FieldKind::boolean, true},
          {"result", FieldKind::any, true},
          {"logLines", FieldKind::strings, true},
          {"errorData", FieldKind::any, false}}},
        {"FatalError", {{"error", FieldKind::string, true}}},
        {"AuthError",
         {{"error", FieldKind::string, true},
          {"baseVersion", FieldKind::u32, false},
          {"authUpdateAttempted", FieldKind::boolean, false}}},
        {"TransitionChunk",
         {{"chunk", FieldKind::string, true},
          {"partNumber", FieldKind::u32, true},
          {"totalParts", FieldKind::u32, true},
          {"transitionId", FieldKind::string, true}}},
        {"Ping", {}},
    }};

const UnionSpec stateModificationSpec{
    "StateModificationJson",
    {
        {"QueryUpdated",
         {{"queryId", FieldKind::u32, true},
          {"value", FieldKind::any, true},
          {"logLines", FieldKind::strings, true},
          {"journal", FieldKind::string, false}}},
        {"QueryFailed",
         {{"queryId", FieldKind::u32, true},
          {"errorMessage", FieldKind::string, true},
          {"logLines", FieldKind::strings, true},
          {"journal", FieldKind::string, false},
          {"errorData", FieldKind::any, false}}},
        {"QueryRemoved", {{"queryId", FieldKind::u32, true}}},
    }};

const std::vector<FieldSpec> stateVersionFields{
    {"querySet", FieldKind::u32, true}, {"identity", FieldKind::u32, true}, {"ts", FieldKind::string, true}};

[[noreturn]] void fail(std::string message)
{
    throw DecodeFailure{std::move(message)};
}

std::string quotedName(std::string_view name)
{
    return "`" + std::string(name) + "`";
}

void checkInteger(const JSONTreeValue &value, const char *typeName, std::int64_t low, std::uint64_t high)
{
    if (value.kind() == Kind::unsignedInteger) {
        if (value.unsignedInteger() > high)
            fail("invalid value: integer `" + std::to_string(value.unsignedInteger()) + "`, expected " + typeName);
    } else if (value.kind() == Kind::signedInteger) {
        if (value.signedInteger() < low)
            fail("invalid value: integer `" + std::to_string(value.signedInteger()) + "`, expected " + typeName);
    } else {
        fail(invalidType(value, typeName));
    }
}

void checkKind(const JSONTreeValue &value, FieldKind kind)
{
    switch (kind) {
    case FieldKind::any: return;
    case FieldKind::sequence:
        if (value.kind() != Kind::array)
            fail(invalidType(value, "a sequence"));
        return;
    case FieldKind::string:
        if (value.kind() != Kind::text)
            fail(invalidType(value, "a string"));
        return;
    case FieldKind::boolean:
        if (value.kind() != Kind::boolean)
            fail(invalidType(value, "a boolean"));
        return;
    case FieldKind::u32: checkInteger(value, "u32", 0, std::numeric_limits<std::uint32_t>::max()); return;
    case FieldKind::i64:
        checkInteger(value, "i64", std::numeric_limits<std::int64_t>::min(), std::uint64_t(std::numeric_limits<std::int64_t>::max()));
        return;
    case FieldKind::strings:
        if (value.kind() != Kind::array)
            fail(invalidType(value, "a sequence"));
        for (const JSONTreeValue &line : value.array()) {
            if (line.kind() != Kind::text)
                fail(invalidType(line, "a string"));
        }
        return;
    }
}

// Optional members given as null are absent; every other value must be of the field's kind.
std::optional<JSONTreeValue> decodeField(JSONTreeValue value, const FieldSpec &field)
{
    if (!field.required && value.isNull())
        return std::nullopt;
    checkKind(value, field.kind);
    return value;
}

Fields fieldsFromMembers(JSONTreeValue::Object &members, std::span<const FieldSpec> fields)
{
    Fields decoded(fields.size());
    std::vector<bool> met(fields.size(), false);
    for (auto &[name, value] : members) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (name != fields[i].name)
                continue;
            if (met[i])
                fail("duplicate field " + quotedName(name));
            met[i] = true;
            decoded[i] = decodeField(std::move(value), fields[i]);
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !met[i])
            fail("missing field " + quotedName(fields[i].name));
    }
    return decoded;
}

std::string elements(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " element" : " elements");
}

// Positional fields, every one present; `first` skips a leading tag.
Fields fieldsFromArray(JSONTreeValue::Array &items, std::size_t first, std::span<const FieldSpec> fields,
                       const std::string &structName)
{
    const std::size_t given = items.size() - first;
    Fields decoded(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i >= given)
            fail("invalid length " + std::to_string(i) + ", expected " + structName + " with " + elements(fields.size()));
        decoded[i] = decodeField(std::move(items[first + i]), fields[i]);
    }
    if (given > fields.size())
        fail("invalid length " + std::to_string(given) + ", expected " + elements(fields.size()) + " in sequence");
    return decoded;
}

std::size_t variantOfTag(const JSONTreeValue &tag, const UnionSpec &spec)
{
    if (tag.kind() != Kind::text)
        fail(invalidType(tag, "variant identifier"));
    for (std::size_t i = 0; i < spec.variants.size(); ++i) {
        if (tag.text() == spec.variants[i].tag)
            return i;
    }
    std::string message = "unknown variant " + quotedName(tag.text()) + ", expected one of ";
    for (std::size_t i = 0; i < spec.variants.size(); ++i)
        message += (i ? ", " : "") + quotedName(spec.variants[i].tag);
    fail(message);
}

struct Tagged {
    std::size_t variant;
    Fields fields;
};

Tagged decodeTagged(JSONTreeValue &json, const UnionSpec &spec)
{
    if (json.kind() == Kind::array) {
        JSONTreeValue::Array &items = json.array();
        if (items.empty())
            fail("missing field `type`");
        const std::size_t variant = variantOfTag(items.front(), spec);
        const VariantSpec &chosen = spec.variants[variant];
        return {variant,
                fieldsFromArray(items, 1, chosen.fields, std::string("struct variant ") + spec.name + "::" + chosen.tag)};
    }
    if (json.kind() != Kind::object)
        fail(invalidType(json, std::string("internally tagged enum ") + spec.name));
    std::optional<std::size_t> variant;
    for (const auto &member : json.object()) {
        if (member.first == "type") {
            if (variant)
                fail("duplicate field `type`");
            variant = variantOfTag(member.second, spec);
        }
    }
    if (!variant)
        fail("missing field `type`");
    // No variant has a field named "type", so the tag member is passed over there.
    return {*variant, fieldsFromMembers(json.object(), spec.variants[*variant].fields)};
}

Timestamp timestampFromText(const JSONTreeValue &text)
{
    auto number = stringToU64(text.text());
    if (!number.ok())
        fail(number.error());
    auto timestamp = Timestamp::fromUnsigned(number.value());
    if (!timestamp.ok())
        fail(timestamp.error());
    return timestamp.value();
}

std::uint32_t u32Of(const JSONTreeValue &value)
{
    return value.kind() == Kind::unsignedInteger ? std::uint32_t(value.unsignedInteger()) : std::uint32_t(value.signedInteger());
}

std::int64_t i64Of(const JSONTreeValue &value)
{
    return value.kind() == Kind::unsignedInteger ? std::int64_t(value.unsignedInteger()) : value.signedInteger();
}

LogLines logLinesOf(JSONTreeValue &value)
{
    LogLines lines;
    lines.reserve(value.array().size());
    for (JSONTreeValue &line : value.array())
        lines.push_back(std::move(line.text()));
    return lines;
}

std::optional<std::string> optionalText(std::optional<JSONTreeValue> &value)
{
    return value ? std::optional<std::string>(std::move(value->text())) : std::nullopt;
}

Value convexValue(JSONTreeValue json)
{
    auto value = Value::fromJson(std::move(json));
    if (!value.ok())
        fail(value.error());
    return std::move(value).value();
}

StateVersion decodeStateVersion(JSONTreeValue &json)
{
    Fields fields;
    if (json.kind() == Kind::object)
        fields = fieldsFromMembers(json.object(), stateVersionFields);
    else if (json.kind() == Kind::array)
        fields = fieldsFromArray(json.array(), 0, stateVersionFields, "struct StateVersionJson");
    else
        fail(invalidType(json, "struct StateVersionJson"));
    return StateVersion{u32Of(*fields[0]), u32Of(*fields[1]), timestampFromText(*fields[2])};
}

StateModification decodeStateModification(JSONTreeValue &json)
{
    Tagged tagged = decodeTagged(json, stateModificationSpec);
    Fields &f = tagged.fields;
    switch (tagged.variant) {
    case 0: return QueryUpdated{u32Of(*f[0]), convexValue(std::move(*f[1])), logLinesOf(*f[2]), optionalText(f[3])};
    case 1: {
        QueryFailed failed{u32Of(*f[0]), std::move(f[1]->text()), logLinesOf(*f[2]), optionalText(f[3]), std::nullopt};
        if (f[4])
            failed.errorData = convexValue(std::move(*f[4]));
        return failed;
    }
    default: return QueryRemoved{u32Of(*f[0])};
    }
}

// "success" chooses how "result" reads: a Convex value, or the error message (with optional data).
FunctionResponse decodeResponse(bool success, JSONTreeValue &result, std::optional<JSONTreeValue> &errorData)
{
    if (success)
        return convexValue(std::move(result));
    if (result.kind() != Kind::text)
        fail(invalidType(result, "a string"));
    ResponseError error{std::move(result.text()), std::nullopt};
    if (errorData)
        error.data = convexValue(std::move(*errorData));
    return error;
}

ServerMessage decodeServerMessage(JSONTreeValue &json)
{
    Tagged tagged = decodeTagged(json, serverMessageSpec);
    Fields &f = tagged.fields;
    switch (tagged.variant) {
    case 0: {
        Transition transition;
        transition.startVersion = decodeStateVersion(*f[0]);
        transition.endVersion = decodeStateVersion(*f[1]);
        transition.modifications.reserve(f[2]->array().size());
        for (JSONTreeValue &element : f[2]->array())
            transition.modifications.push_back(decodeStateModification(element));
        if (f[3])
            transition.clientClockSkew = i64Of(*f[3]);
        if (f[4]) {
            const std::int64_t serverTs = i64Of(*f[4]);
            if (serverTs < 0)
                fail("out of range integral type conversion attempted");
            transition.serverTs = Timestamp{std::uint64_t(serverTs)};
        }
        return transition;
    }
    case 1: {
        MutationResponse response;
        response.requestId = u32Of(*f[0]);
        response.result = decodeResponse(f[1]->boolean(), *f[2], f[5]);
        if (f[3])
            response.ts = timestampFromText(*f[3]);
        response.logLines = logLinesOf(*f[4]);
        return response;
    }
    case 2: {
        ActionResponse response;
        response.requestId = u32Of(*f[0]);
        response.result = decodeResponse(f[1]->boolean(), *f[2], f[4]);
        response.logLines = logLinesOf(*f[3]);
        return response;
    }
    case 3: return FatalError{std::move(f[0]->text())};
    case 4: {
        AuthError error{std::move(f[0]->text()), std::nullopt, std::nullopt};
        if (f[1])
            error.baseVersion = u32Of(*f[1]);
        if (f[2])
            error.authUpdateAttempted = f[2]->boolean();
        return error;
    }
    case 5: return TransitionChunk{std::move(f[0]->text()), u32Of(*f[1]), u32Of(*f[2]), std::move(f[3]->text())};
    default: return Ping{};
    }
}

template <typename T, typename Decode>
Result<T> decodeWith(JSONTreeValue &json, Decode decode)
{
    try {
        return decode(json);
    } catch (DecodeFailure &failure) {
        return Result<T>::failure(std::move(failure.message));
    }
}

// ---------- encoding ----------

JSONTreeValue text(std::string value)
{
    return JSONTreeValue(Storage(std::move(value)));
}
JSONTreeValue number(std::uint64_t value)
{
    return JSONTreeValue(Storage(value));
}

JSONTreeValue argsTree(const SerializedArgs &args)
{
    auto parsed = readJsonText(args.json);
    if (!parsed.ok())
        fail(parsed.error());
    return std::move(parsed).value();
}

JSONTreeValue modificationJson(const QuerySetModification &modification)
{
    JSONTreeValue::Object members;
    if (const auto *add = std::get_if<QuerySetAdd>(&modification)) {
        const Query &query = add->query;
        members.emplace_back("args", argsTree(query.args));
        members.emplace_back("type", text("Add"));
        members.emplace_back("queryId", number(query.queryId));
        members.emplace_back("udfPath", text(query.udfPath.text()));
        if (query.journal)
            members.emplace_back("journal", *query.journal ? text(**query.journal) : JSONTreeValue());
        if (query.componentPath)
            members.emplace_back("componentPath", text(*query.componentPath));
    } else {
        members.emplace_back("type", text("Remove"));
        members.emplace_back("queryId", number(std::get<QuerySetRemove>(modification).queryId));
    }
    return JSONTreeValue(Storage(std::move(members)));
}

template <typename Request>
void appendRequest(JSONTreeValue::Object &members, const char *type, const Request &request)
{
    members.emplace_back("args", argsTree(request.args));
    members.emplace_back("type", text(type));
    members.emplace_back("requestId", number(request.requestId));
    members.emplace_back("udfPath", text(request.udfPath.text()));
    if (request.componentPath)
        members.emplace_back("componentPath", text(*request.componentPath));
}

JSONTreeValue encodeClientMessage(const ClientMessage &message)
{
    JSONTreeValue::Object members;
    if (const auto *connect = std::get_if<Connect>(&message)) {
        members.emplace_back("type", text("Connect"));
        members.emplace_back("sessionId", text(connect->sessionId));
        members.emplace_back("connectionCount", number(connect->connectionCount));
        members.emplace_back("lastCloseReason", text(connect->lastCloseReason));
        if (connect->maxObservedTimestamp)
            members.emplace_back("maxObservedTimestamp", text(u64ToString(connect->maxObservedTimestamp->value)));
        if (connect->clientTs)
            members.emplace_back("clientTs", JSONTreeValue(Storage(std::int64_t(*connect->clientTs))));
    } else if (const auto *modify = std::get_if<ModifyQuerySet>(&message)) {
        JSONTreeValue::Array modifications;
        for (const QuerySetModification &modification : modify->modifications)
            modifications.push_back(modificationJson(modification));
        members.emplace_back("modifications", JSONTreeValue(Storage(std::move(modifications))));
        members.emplace_back("type", text("ModifyQuerySet"));
        members.emplace_back("baseVersion", number(modify->baseVersion));
        members.emplace_back("newVersion", number(modify->newVersion));
    } else if (const auto *mutation = std::get_if<Mutation>(&message)) {
        appendRequest(members, "Mutation", *mutation);
    } else if (const auto *action = std::get_if<Action>(&message)) {
        appendRequest(members, "Action", *action);
    } else if (const auto *authenticate = std::get_if<Authenticate>(&message)) {
        members.emplace_back("type", text("Authenticate"));
        members.emplace_back("baseVersion", number(authenticate->baseVersion));
        authenticate->token.appendJson(members);
    } else {
        const ClientEvent &event = std::get<Event>(message).event;
        members.emplace_back("type", text("Event"));
        members.emplace_back("eventType", text(event.eventType));
        members.emplace_back("event", event.event);
    }
    return JSONTreeValue(Storage(std::move(members)));
}

} // namespace

Result<Timestamp> Timestamp::fromUnsigned(std::uint64_t value)
{
    if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return Result<Timestamp>::failure("ts " + std::to_string(value) + " too large");
    return Timestamp{value};
}

std::string u64ToString(std::uint64_t number)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(i)] = char((number >> (8 * i)) & 0xFF);
    return Base64::encode(bytes);
}

Result<std::uint64_t> stringToU64(std::string_view text)
{
    auto decoded = Base64::decode(text);
    if (auto *failure = std::get_if<Base64::DecodeError>(&decoded))
        return Result<std::uint64_t>::failure(failure->message);
    const std::string &bytes = std::get<std::string>(decoded);
    if (bytes.size() != 8)
        return Result<std::uint64_t>::failure("u64 must be 8 bytes");
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i)
        number = (number << 8) | static_cast<unsigned char>(bytes[std::size_t(i)]);
    return number;
}

SerializedArgs SerializedArgs::fromArguments(const ValueObject &arguments)
{
    JSONTreeValue::Array list;
    list.push_back(Value::toJson(Value::object(arguments)));
    return SerializedArgs{compactJSON(JSONTreeValue(Storage(std::move(list))))};
}

Result<ServerMessage> serverMessageFromJson(JSONTreeValue json)
{
    return decodeWith<ServerMessage>(json, decodeServerMessage);
}

Result<StateModification> stateModificationFromJson(JSONTreeValue json)
{
    return decodeWith<StateModification>(json, decodeStateModification);
}

Result<StateVersion> stateVersionFromJson(JSONTreeValue json)
{
    return decodeWith<StateVersion>(json, decodeStateVersion);
}

Result<JSONTreeValue> clientMessageToJson(const ClientMessage &message)
{
    try {
        return encodeClientMessage(message);
    } catch (DecodeFailure &failure) {
        return Result<JSONTreeValue>::failure(std::move(failure.message));
    }
}

} // namespace convex
