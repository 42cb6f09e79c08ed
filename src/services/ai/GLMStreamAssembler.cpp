/*
 * Rebuilds a GLM answer from a server-sent-event stream. The splitter gathers bytes into lines and
 * hands them to its handler; the assembler reads one line at a time, reports new answer text
 * through its callback and collects text, reasoning and tool-call fragments. Both signal the end
 * by returning false: parseServerSentEvent at the end marker, and the splitter once its handler
 * has done so. After the body ends, finish must be called to get a last line without a break, and
 * result then builds the message.
 */
#include "services/ai/GLMStreamAssembler.h"

#include "services/ai/GLMContentBlocks.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

bool ServerSentEventLineSplitter::emitLine()
{
    // Decoding waits for the whole line, so a UTF-8 character split between two pieces is joined
    // again in m_pending first.
    const QString line = QString::fromUtf8(m_pending);
    m_pending.clear();
    if (!m_onLine(line))
        m_stopped = true;
    return !m_stopped;
}

bool ServerSentEventLineSplitter::feed(const QByteArray &bytes)
{
    if (m_stopped)
        return false;
    qsizetype at = 0;
    // A carriage return at the end of the last piece may have its line feed in this one.
    if (m_skipLineFeed && !bytes.isEmpty()) {
        m_skipLineFeed = false;
        if (bytes.at(0) == '\n')
            at = 1;
    }
    // Start of the bytes not yet moved to m_pending. They are appended in one run at a break or at
    // the end of the piece.
    qsizetype segment = at;
    for (; at < bytes.size(); ++at) {
        const char c = bytes.at(at);
        if (c != '\n' && c != '\r')
            continue;
        m_pending.append(bytes.constData() + segment, at - segment);
        // A carriage return ends the line at once, without waiting to see whether a line feed
        // follows. For "a\r" and then "\nb", line "a" is emitted from the first piece, the line
        // feed is dropped and "b" stays pending, with no empty line between them.
        if (c == '\r') {
            if (at + 1 == bytes.size())
                m_skipLineFeed = true;
            else if (bytes.at(at + 1) == '\n')
                ++at;
        }
        segment = at + 1;
        if (!emitLine())
            return false;
    }
    m_pending.append(bytes.constData() + segment, bytes.size() - segment);
    return true;
}

bool ServerSentEventLineSplitter::finish()
{
    if (m_stopped)
        return false;
    if (m_pending.isEmpty())
        return true;
    return emitLine();
}

namespace {

// Treats a null value like an absent key, so callers test for one case. The pointer refers into
// object and is valid no longer than it.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Optional text: absent or null is none; another kind makes the event unreadable.
bool readText(const Json &object, const char *key, std::optional<QString> &out)
{
    const Json *value = member(object, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    out = QString::fromStdString(value->get_ref<const std::string &>());
    return true;
}

// One fragment of a tool call as a chunk carries it. An unset field means that the chunk did not
// mention it, or gave null.
struct DeltaToolCall {
    std::optional<qint64> index;
    std::optional<QString> id, type, name, arguments;
};

struct Delta {
    std::optional<QString> content, reasoning;
    QList<DeltaToolCall> toolCalls;
};

// Reads the first choice's delta; false when the chunk does not read or has no choice.
bool readDelta(const Json &chunk, Delta &delta)
{
    if (!chunk.is_object())
        return false;
    const Json *choices = member(chunk, "choices");
    if (!choices || !choices->is_array())
        return false;
    // Every choice must read, as the typed reader of the whole chunk would need.
    for (const Json &choice : *choices) {
        const Json *value = choice.is_object() ? member(choice, "delta") : nullptr;
        if (!value || !value->is_object())
            return false;
    }
    if (choices->empty())
        return false;
    // The loop above has shown that every choice has a delta object, and the list is not empty, so
    // this pointer cannot be null.
    const Json &value = *member(choices->front(), "delta");
    if (!readText(value, "content", delta.content) || !readText(value, "reasoning_content", delta.reasoning))
        return false;
    if (const Json *calls = member(value, "tool_calls")) {
        if (!calls->is_array())
            return false;
        for (const Json &call : *calls) {
            if (!call.is_object())
                return false;
            DeltaToolCall toolCall;
            if (const Json *index = member(call, "index")) {
                if (!index->is_number_integer())
                    return false;
                toolCall.index = index->get<qint64>();
            }
            if (!readText(call, "id", toolCall.id) || !readText(call, "type", toolCall.type))
                return false;
            if (const Json *function = member(call, "function")) {
                if (!function->is_object() || !readText(*function, "name", toolCall.name) ||
                    !readText(*function, "arguments", toolCall.arguments))
                    return false;
            }
            delta.toolCalls.append(toolCall);
        }
    }
    return true;
}

bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

bool GLMStreamAssembler::parseServerSentEvent(const QString &line)
{
    static const QString prefix = QStringLiteral("data: ");
    if (!line.startsWith(prefix))
        return true;
    const QString payload = line.mid(prefix.size());
    if (payload == QLatin1String("[DONE]"))
        return false;
    const QByteArray bytes = payload.toUtf8();
    // Broken JSON gives a discarded value instead of an exception; readDelta refuses it because it
    // is not an object, and the line is skipped.
    const Json chunk = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    Delta delta;
    // The delta is read completely before any member changes, so an event with one malformed tool
    // call adds nothing, not even its text.
    if (!readDelta(chunk, delta))
        return true;

    if (present(delta.reasoning))
        m_reasoning += *delta.reasoning;
    if (present(delta.content)) {
        m_text += *delta.content;
        m_onText(*delta.content);
    }
    for (const DeltaToolCall &fragment : delta.toolCalls) {
        // The index ties the fragments of one call together; a fragment without one goes to call
        // 0. The first fragment for an index creates its entry.
        StreamingToolCall &entry = m_toolCalls[fragment.index.value_or(0)];
        if (present(fragment.id))
            entry.id = *fragment.id;
        if (present(fragment.type))
            entry.type = *fragment.type;
        if (present(fragment.name))
            entry.name = *fragment.name;
        // Arguments arrive in parts and are joined, while id, type and name are replaced.
        // Fragments {"a" and :1} for the same index give {"a":1}, which may be valid JSON only
        // once the last part is in.
        if (present(fragment.arguments))
            entry.arguments += *fragment.arguments;
    }
    return true;
}

// Changes no state, so it can also be called before the stream has ended and then gives what has
// arrived so far. Empty text, reasoning and call lists are left unset in the message.
BedrockGLMChatResult GLMStreamAssembler::result() const
{
    QList<BedrockGLMToolCall> calls;
    // The map is sorted by index, so calls come out in index order, whatever order their fragments
    // arrived in. A call that never got a name is left out.
    for (const auto &[index, entry] : m_toolCalls) {
        if (entry.name.isEmpty())
            continue;
        // A call without an id gets one from its index, such as "tool_1" for index 1, which keeps
        // generated ids distinct from each other.
        calls.append({entry.id.isEmpty() ? QStringLiteral("tool_") + QString::number(index) : entry.id, entry.name,
                      entry.arguments});
    }
    BedrockGLMChatMessage message;
    message.role = BedrockGLMChatMessage::Role::assistant;
    if (!m_text.isEmpty())
        message.content = m_text;
    if (!m_reasoning.isEmpty())
        message.reasoningContent = m_reasoning;
    if (!calls.isEmpty())
        message.toolCalls = calls;
    return {message, glmContentBlocks(message), std::nullopt, std::nullopt};
}
