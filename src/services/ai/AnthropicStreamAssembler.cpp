/*
 * Rebuilds one complete model answer from a stream of binary event frames while passing text and
 * thinking on as they arrive. The decoder hands each message to handleMessage, which throws on
 * error messages and otherwise unwraps the payload: a JSON chunk, its base64 "bytes" member, then
 * the JSON event inside. handleEvent sorts the events into maps keyed by block index and records
 * ids, token counts and the stop reason. finish() is called after the last input; it refuses an
 * incomplete answer and joins the maps into an ordered block list.
 */
#include "services/ai/AnthropicStreamAssembler.h"

#include "services/ai/AIErrors.h"
#include "services/ai/BedrockDiagnostics.h"

#include <algorithm>

using anthropic::Json;

namespace {

// A null member counts as missing, and find on a value that is no object gives end(), so callers
// need no check of their own. The pointer refers into object and is valid only as long as that
// lives.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A string member read in place, for members that are only looked at or compared.
const std::string *textMember(const Json &object, const char *key)
{
    // get_ref gives a reference to the stored string without a copy, so the result must not
    // outlive the parsed event.
    const Json *value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string &>() : nullptr;
}

// An empty string is a value here: "" gives an empty QString, while a missing, null or non-string
// member gives none.
std::optional<QString> stringMember(const Json &object, const char *key)
{
    const std::string *text = textMember(object, key);
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

// Only whole JSON numbers count: 5 is read, while 5.0 and "5" give none.
std::optional<qint64> intMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

const Json *objectMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// Parses text that every reader here wants as an object. Text that cannot be one (after an optional
// byte-order mark and white space it must open with '{' and close with '}') is refused before the
// parser is asked: its error messages were most of the cost of a body of unreadable events.
Json parseObject(const QByteArray &text)
{
    const char *begin = text.constBegin();
    const char *end = text.constEnd();
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const char *first = begin;
    if (end - first >= 3 && std::equal(first, first + 3, "\xEF\xBB\xBF"))
        first += 3;
    while (first < end && isSpace(*first))
        ++first;
    const char *last = end;
    while (last > first && isSpace(last[-1]))
        --last;
    // The length test comes first so that last[-1] is read only when there is text; the shortest
    // accepted input is "{}". A discarded value is not an object, so callers see a refusal here
    // just like a parse failure.
    if (last - first < 2 || *first != '{' || last[-1] != '}')
        return Json(Json::value_t::discarded);
    // Parses from begin, not first, because the parser skips a byte-order mark and white space
    // itself. With exceptions switched off, bad JSON also comes back as a discarded value.
    return Json::parse(begin, end, nullptr, false);
}

// Members of the wrong kind make the whole event unreadable, as a typed reader would.
bool isReadableEvent(const Json &event)
{
    // handleEvent dereferences the type without a test and relies on this check having passed.
    if (!event.is_object() || !textMember(event, "type"))
        return false;
    // Missing and null members pass, and only a present member of another kind fails: "usage":
    // null is accepted, but "index": "0" makes the event unreadable.
    auto kindIs = [&event](const char *key, bool (Json::*test)() const noexcept) {
        const Json *value = member(event, key);
        return !value || ((*value).*test)();
    };
    if (!kindIs("index", &Json::is_number_integer) || !kindIs("message", &Json::is_object) ||
        !kindIs("content_block", &Json::is_object) || !kindIs("delta", &Json::is_object) ||
        !kindIs("usage", &Json::is_object))
        return false;
    // A content block without a type is refused because handleEvent dereferences that type as
    // well.
    if (const Json *block = objectMember(event, "content_block"); block && !textMember(*block, "type"))
        return false;
    return true;
}

// The "bytes" member of a chunk written the way Bedrock writes it: one flat object of plain string
// members. Anything else (escapes, other kinds, odd layout) gives none and goes to the full parser.
std::optional<QByteArray> plainBytesMember(const QByteArray &payload)
{
    // Walks the payload once with a single cursor. For {"bytes":"QUJD","p":"xy"} it reads the key
    // bytes, keeps QUJD, sees the comma, reads and ignores the second pair, and accepts at the
    // closing brace. Every doubt returns none, which costs only a full parse, so this path may be
    // strict but must not accept something the parser would read differently.
    const char *at = payload.constBegin();
    const char *end = payload.constEnd();
    auto skipSpace = [&] {
        while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
    };
    // Members are read in place; only the bytes are copied out.
    auto readString = [&](QByteArrayView &out) {
        if (at == end || *at != '"')
            return false;
        const char *start = ++at;
        while (at < end && *at != '"') {
            // A backslash would make the raw characters differ from the string they stand for, and
            // JSON forbids bare control characters in strings. Without either, the span between
            // the quotes is the value itself.
            if (*at == '\\' || static_cast<unsigned char>(*at) < 0x20)
                return false;
            ++at;
        }
        if (at == end)
            return false;
        // The view points into payload and leaves out both quotes; the cursor then moves past the
        // closing one.
        out = QByteArrayView(start, at - start);
        ++at;
        return true;
    };
    std::optional<QByteArray> bytes;
    skipSpace();
    if (at == end || *at++ != '{')
        return std::nullopt;
    while (true) {
        QByteArrayView key;
        QByteArrayView value;
        skipSpace();
        if (!readString(key))
            return std::nullopt;
        skipSpace();
        if (at == end || *at++ != ':')
            return std::nullopt;
        skipSpace();
        if (!readString(value))
            return std::nullopt;
        if (key == "bytes") {
            if (bytes)
                return std::nullopt; // a repeated key: let the full parser decide
            bytes = value.toByteArray();
        }
        skipSpace();
        if (at == end)
            return std::nullopt;
        // After a comma the loop demands another key, so an object with a trailing comma is not
        // accepted here.
        if (*at == ',') {
            ++at;
            continue;
        }
        if (*at++ != '}')
            return std::nullopt;
        break;
    }
    skipSpace();
    // Text after the closing brace rejects the fast path. An object without a "bytes" member also
    // ends here with none, since bytes was never filled.
    return at == end ? bytes : std::nullopt;
}

// The full parser handles what the fast path leaves, such as base64 text with an escaped slash:
// "ab\/c" is read as ab/c.
std::optional<QByteArray> bytesMember(const QByteArray &payload)
{
    if (auto plain = plainBytesMember(payload))
        return plain;
    const Json chunk = parseObject(payload);
    if (!chunk.is_object())
        return std::nullopt;
    if (auto text = stringMember(chunk, "bytes"))
        return text->toUtf8();
    return std::nullopt;
}

} // namespace

// The decoder's callback captures this, so the assembler must stay at the same address while it is
// being fed. The observer is optional and runs first, so it also sees the messages on which
// handleMessage then throws.
AnthropicStreamAssembler::AnthropicStreamAssembler(TextHandler onText, TextHandler onThinking)
    : m_decoder([this](const EventStreamMessage &message) {
          if (m_observer)
              m_observer(message);
          handleMessage(message);
      }),
      m_onText(std::move(onText)), m_onThinking(std::move(onThinking))
{
}

void AnthropicStreamAssembler::handleMessage(const EventStreamMessage &message)
{
    // Error kinds are tested before the empty-payload check below, because an error message
    // carries its details in headers and may have no payload. A message with any other type, or
    // none, is treated as an event.
    const QString messageType = message.header(QStringLiteral(":message-type"));
    if (messageType == QLatin1String("exception")) {
        // The raw payload is the fallback text: it is replaced only when the payload is a JSON
        // object with a string "message".
        QString text = QString::fromUtf8(message.payload);
        const Json payload = parseObject(message.payload);
        if (payload.is_object())
            text = stringMember(payload, "message").value_or(text);
        throw BedrockError::streamError(message.header(QStringLiteral(":exception-type")) + QStringLiteral(": ") + text);
    }
    if (messageType == QLatin1String("error"))
        throw BedrockError::streamError(message.header(QStringLiteral(":error-code")) + QStringLiteral(": ") +
                                        message.header(QStringLiteral(":error-message")));
    if (message.payload.isEmpty())
        return;

    // An event payload that does not read is dropped; the stream goes on.
    auto encoded = bytesMember(message.payload);
    if (!encoded)
        return;
    // Decoded in place: the member is a copy of its own.
    const auto decoded = QByteArray::fromBase64Encoding(std::move(*encoded), QByteArray::AbortOnBase64DecodingErrors);
    // Decoding stops at the first invalid character instead of skipping it, so a damaged event is
    // dropped whole rather than parsed from altered bytes.
    if (!decoded)
        return;
    const Json event = parseObject(decoded.decoded);
    if (isReadableEvent(event))
        handleEvent(event);
}

// Expects an event that passed isReadableEvent. Event types not named below change nothing, which
// lets the stream carry kinds this code does not use.
void AnthropicStreamAssembler::handleEvent(const Json &event)
{
    const std::string &type = *textMember(event, "type");
    // Stays empty for message-level events, which carry no index; the block events below check it
    // before use.
    const std::optional<qint64> index = intMember(event, "index");

    if (type == "message_start") {
        const Json *message = objectMember(event, "message");
        if (!message)
            return;
        if (auto id = stringMember(*message, "id"))
            m_messageId = *id;
        if (auto role = stringMember(*message, "role"))
            m_role = *role;
        if (const Json *usage = objectMember(*message, "usage")) {
            // Only counts that are present are stored. The two cache counts stay optional, so "not
            // reported" remains distinct from zero.
            if (auto input = intMember(*usage, "input_tokens"))
                m_inputTokens = *input;
            if (auto creation = intMember(*usage, "cache_creation_input_tokens"))
                m_cacheCreationTokens = creation;
            if (auto read = intMember(*usage, "cache_read_input_tokens"))
                m_cacheReadTokens = read;
        }
    } else if (type == "content_block_start") {
        const Json *block = objectMember(event, "content_block");
        if (!index || !block)
            return;
        const std::string &blockType = *textMember(*block, "type");
        // A start event creates the entry, so a block that never gets a delta still appears in the
        // answer, with empty content. A second start for the same index and kind begins that block
        // anew.
        if (blockType == "text")
            m_textBlocks[*index] = QString();
        else if (blockType == "thinking")
            m_thinkingBlocks[*index] = {};
        else if (blockType == "tool_use")
            m_toolBlocks[*index] = {stringMember(*block, "id").value_or(QString()),
                                    stringMember(*block, "name").value_or(QString()), QString()};
        else if (blockType == "redacted_thinking")
            m_redactedBlocks[*index] = stringMember(*block, "data").value_or(QString());
    } else if (type == "content_block_delta") {
        const Json *delta = objectMember(event, "delta");
        if (!index || !delta)
            return;
        const std::string *deltaType = textMember(*delta, "type");
        const auto deltaIs = [deltaType](const char *name) { return deltaType && *deltaType == name; };
        if (deltaIs("text_delta")) {
            if (auto text = stringMember(*delta, "text")) {
                // The subscript creates the entry if no start event was seen, so text passed to
                // the handler is also in the final answer. Thinking, signature and tool deltas are
                // instead added only to a block that was started.
                m_textBlocks[*index] += *text;
                m_onText(*text);
            }
        } else if (deltaIs("thinking_delta")) {
            if (auto thinking = stringMember(*delta, "thinking")) {
                // The handler is called even when no thinking block was started for this index;
                // then the piece is shown but not stored.
                if (auto it = m_thinkingBlocks.find(*index); it != m_thinkingBlocks.end())
                    it->second.thinking += *thinking;
                m_onThinking(*thinking);
            }
        } else if (deltaIs("signature_delta")) {
            auto signature = stringMember(*delta, "signature");
            if (auto it = m_thinkingBlocks.find(*index); signature && it != m_thinkingBlocks.end())
                it->second.signature += *signature;
        } else if (deltaIs("input_json_delta")) {
            // The pieces are cut at arbitrary places, for example {"ta and ble":1}, so they are
            // only joined here and parsed once the answer is complete.
            auto partial = stringMember(*delta, "partial_json");
            if (auto it = m_toolBlocks.find(*index); partial && it != m_toolBlocks.end())
                it->second.inputJson += *partial;
        } else {
            // An unknown delta is reported but does not end the stream, and the blocks gathered so
            // far stay as they are.
            bedrockDiagnostic(QStringLiteral("unhandled delta type: %1 at index %2")
                                  .arg(deltaType ? QString::fromStdString(*deltaType) : QStringLiteral("nil"))
                                  .arg(*index));
        }
    } else if (type == "message_delta") {
        const Json *delta = objectMember(event, "delta");
        if (!delta)
            return;
        // A later delta without a stop reason leaves the earlier one in place.
        if (auto stopReason = stringMember(*delta, "stop_reason"))
            m_stopReason = stopReason;
        // Here usage is a member of the event itself, not of its inner object as in message_start.
        // The output count is a running total, so it replaces the old value: 12 followed by 40
        // gives 40, not 52.
        if (const Json *usage = objectMember(event, "usage")) {
            if (auto output = intMember(*usage, "output_tokens"))
                m_outputTokens = *output;
        }
    } else if (type == "message_stop") {
        // This flag is what finish() accepts as proof that the message was completed; a stop
        // reason alone is not enough.
        m_messageStopped = true;
    }
}

BedrockAnthropicResponse AnthropicStreamAssembler::finish()
{
    // A cut or throttled answer must never pass for a complete one.
    if (m_decoder.hasPartialFrame())
        throw BedrockError::streamError(QStringLiteral("the answer ended inside a frame"));
    // Catches an answer cut exactly between two frames, which the partial-frame test above cannot
    // notice.
    if (!m_messageStopped)
        throw BedrockError::streamError(QStringLiteral("the answer ended before the message was complete"));

    BedrockAnthropicResponse response;
    response.id = m_messageId;
    response.type = QStringLiteral("message");
    response.role = m_role;
    response.content = buildContentBlocks(m_textBlocks, m_thinkingBlocks, m_toolBlocks, m_redactedBlocks);
    // The cache counts are reported only when above zero, but they go into the usage below in any
    // case.
    if (m_cacheReadTokens && *m_cacheReadTokens > 0)
        bedrockDiagnostic(QStringLiteral("Cache hit: %1 tokens read from cache").arg(*m_cacheReadTokens));
    if (m_cacheCreationTokens && *m_cacheCreationTokens > 0)
        bedrockDiagnostic(QStringLiteral("Cache write: %1 tokens written to cache").arg(*m_cacheCreationTokens));
    response.stopReason = m_stopReason;
    response.usage = BedrockAnthropicResponse::Usage{m_inputTokens, m_outputTokens, m_cacheCreationTokens,
                                                     m_cacheReadTokens};
    return response;
}

QList<ResponseContentBlock> AnthropicStreamAssembler::buildContentBlocks(
    const std::map<qint64, QString> &textBlocks, const std::map<qint64, ThinkingEntry> &thinkingBlocks,
    const std::map<qint64, ToolEntry> &toolBlocks, const std::map<qint64, QString> &redactedBlocks)
{
    // The map serves as a sorted set: the bare subscripts below insert each index once, even if
    // several block maps hold it. Text at 0 and 2 with a tool call at 1 therefore comes out as
    // text, tool, text, in the order of the answer.
    std::map<qint64, bool> indices;
    for (const auto &entry : textBlocks)
        indices[entry.first];
    for (const auto &entry : thinkingBlocks)
        indices[entry.first];
    for (const auto &entry : toolBlocks)
        indices[entry.first];
    for (const auto &entry : redactedBlocks)
        indices[entry.first];

    QList<ResponseContentBlock> blocks;
    // Each index gives exactly one block. Should an index stand in more than one map, the first
    // match wins: thinking, then text, then tool, then redacted thinking.
    for (const auto &[index, unused] : indices) {
        Q_UNUSED(unused)
        if (auto thinking = thinkingBlocks.find(index); thinking != thinkingBlocks.end()) {
            blocks.append({ResponseContentBlock::Thinking{thinking->second.thinking, thinking->second.signature}});
        } else if (auto text = textBlocks.find(index); text != textBlocks.end()) {
            blocks.append({ResponseContentBlock::Text{text->second}});
        } else if (auto tool = toolBlocks.find(index); tool != toolBlocks.end()) {
            const QByteArray input = tool->second.inputJson.toUtf8();
            // A tool without parameters may have sent no input at all. Empty or broken text parses
            // to a discarded value, and the call is kept with empty arguments instead of failing
            // the whole answer.
            const Json parsed = Json::parse(input.constData(), input.constData() + input.size(), nullptr, false);
            QVariantMap arguments;
            if (parsed.is_object()) {
                try {
                    arguments = JSONValue::toAny(JSONValue::objectFromJson(parsed));
                } catch (const std::exception &) {
                    arguments.clear(); // not representable: the call is kept with an empty input
                }
            }
            blocks.append({ResponseContentBlock::ToolUse{tool->second.id, tool->second.name, arguments}});
        } else {
            // at() finds its entry here: the index came from one of the four maps, and the other
            // three have just been ruled out.
            blocks.append({ResponseContentBlock::RedactedThinking{redactedBlocks.at(index)}});
        }
    }
    return blocks;
}
