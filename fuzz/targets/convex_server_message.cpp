// Convex sync server messages, one WebSocket text frame per input line, read and applied by the
// client core of a session with three live queries, a mutation and an action in flight. Each
// frame reads as a message or an error; the Convex values it carries read back the same from the
// JSON written of them; and no message breaks the core's own bookkeeping (that would throw).
#include "FuzzSupport.h"

#include "convex-client/base_client/BaseConvexClient.h"
#include "convex-client/value/JsonReading.h"

#include <optional>

namespace {

using namespace convex;

void checkRoundTrip(const Value &value)
{
    auto again = readJsonText(compactJSON(Value::toJson(value)));
    FUZZ_CHECK(again.ok(), QString::fromStdString(again.ok() ? std::string() : again.error()));
    auto reread = Value::fromJson(std::move(again).value());
    FUZZ_CHECK(reread.ok() && reread.value() == value, QString::fromStdString(value.debugText()));
}

void checkResponse(const FunctionResponse &response)
{
    if (const auto *value = std::get_if<Value>(&response))
        checkRoundTrip(*value);
    else if (const auto &data = std::get<ResponseError>(response).data)
        checkRoundTrip(*data);
}

void checkValues(const ServerMessage &message)
{
    if (const auto *transition = std::get_if<Transition>(&message)) {
        for (const StateModification &modification : transition->modifications) {
            if (const auto *updated = std::get_if<QueryUpdated>(&modification))
                checkRoundTrip(updated->value);
            else if (const auto *failed = std::get_if<QueryFailed>(&modification); failed && failed->errorData)
                checkRoundTrip(*failed->errorData);
        }
    } else if (const auto *mutation = std::get_if<MutationResponse>(&message)) {
        checkResponse(mutation->result);
    } else if (const auto *action = std::get_if<ActionResponse>(&message)) {
        checkResponse(action->result);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace convex;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // The session is the same for every input: made once, and each input's client copied from it
    // when its first message arrives (most inputs hold none, and copying the session and letting
    // the copy go cost a tenth of their run).
    static const BaseConvexClient session = [] {
        BaseConvexClient made;
        for (const char *path : {"messages:list", "users:get", "tasks"})
            made.subscribe(UdfPath::fromString(path).value(), ValueObject());
        ValueObject arguments;
        arguments.set("id", Value::int64(7));
        made.mutation(UdfPath::fromString("messages:send").value(), arguments, makeResultPromise());
        made.action(UdfPath::fromString("files:upload").value(), arguments, makeResultPromise());
        while (made.popNextMessage()) {
        }
        return made;
    }();
    std::optional<BaseConvexClient> client;

    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        auto tree = readJsonText(input.substr(start, end - start));
        start = end + 1;
        if (!tree.ok())
            continue;
        auto message = serverMessageFromJson(std::move(tree).value());
        if (!message.ok()) {
            FUZZ_CHECK(!message.error().empty(), QString::fromUtf8(input.data(), qsizetype(input.size())));
            continue;
        }
        checkValues(message.value());
        if (!client)
            client.emplace(session);
        auto applied = client->receiveMessage(std::move(message).value());
        if (!applied.ok())
            FUZZ_CHECK(!applied.error().empty(), QString::fromUtf8(input.data(), qsizetype(input.size())));
    }
    return 0;
}
