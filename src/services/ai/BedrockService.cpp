/*
 * Sends signed Anthropic Messages requests to Bedrock and converts between its message types and
 * the chat types shared with the GLM client. Both calls go through prepare, which writes and signs
 * the body; invoke then decodes a whole JSON answer, while invokeWithResponseStream feeds chunks
 * to an AnthropicStreamAssembler that runs the callbacks. Either way validateResponse turns a
 * failed status into an exception before decoding starts. The two static converters use no service
 * state, but they depend on each other: the thinking blocks makeChatResult stores are those
 * makeAnthropicMessage sends back on tool turns.
 */
#include "services/ai/BedrockService.h"

#include "model/JsonCoding.h"
#include "services/ai/AIErrors.h"
#include "services/ai/AIHttp.h"
#include "services/ai/AWSSignatureV4.h"
#include "services/ai/AnthropicStreamAssembler.h"
#include "services/ai/BedrockDiagnostics.h"
#include "services/ai/CognitoCredentialManager.h"

#include <QNetworkRequest>

using anthropic::Json;

// Request and body belong together: the signature was made over these bytes, so they must be
// posted unchanged.
struct BedrockService::PreparedRequest {
    QNetworkRequest request;
    QByteArray body;
};

namespace {

// Nobody awaits this task, so the manager behind the pointer must outlive it. Catching the
// exception here matters for the same reason: no caller would receive it.
QCoro::Task<void> warmCredentials(CognitoCredentialManager *manager)
{
    try {
        co_await manager->getCredentials();
    } catch (const std::exception &) {
        // A warm-up only; the request that needs the credentials reports the failure.
    }
}

} // namespace

BedrockService::BedrockService(QNetworkAccessManager &network, CognitoCredentialManager &credentialManager,
                               AIConfigurationSource configuration)
    : m_network(network), m_credentialManager(credentialManager), m_configuration(std::move(configuration))
{
}

// The reference parameters are read after the credentials are awaited, so they must stay alive
// until then. Both callers await this call directly, which keeps their lists and the temporary
// path alive.
QCoro::Task<BedrockService::PreparedRequest>
BedrockService::prepare(const QList<AnthropicMessage> &messages, const QList<SystemContentBlock> &system,
                        const QList<AnthropicToolDefinition> &tools, qint64 maxTokens,
                        const std::optional<ThinkingConfig> &thinking, const QString &path, bool acceptJson)
{
    // Copied once, so that the address and the signing region come from the same settings across
    // the await.
    const AIConfiguration configuration = m_configuration();
    const QUrl url = configuration.requireBedrockUrl(path);
    const AWSSignatureV4::AWSCredentials credentials = co_await m_credentialManager.getCredentials();

    BedrockAnthropicRequest body;
    body.anthropicVersion = anthropicVersion;
    // The beta flag goes only with a thinking configuration; invoke passes none and so does not
    // send it.
    if (thinking)
        body.anthropicBeta = QStringList{interleavedThinkingBeta};
    body.maxTokens = maxTokens;
    body.system = system;
    body.messages = messages;
    body.tools = tools;
    body.thinking = thinking;
    // Serialized once; the same bytes are signed and sent.
    const QByteArray bytes = QByteArray::fromStdString(body.toJson().dump());

    QNetworkRequest request = ai_http::makeRequest(url, m_requestTimeout);
    request.setRawHeader("Content-Type", "application/json");
    if (acceptJson)
        request.setRawHeader("Accept", "application/json");
    // Must follow the last change to the request, since the signature is computed from its current
    // state and the body.
    AWSSignatureV4::sign(request, bytes, credentials, configuration.region, signingService);
    co_return PreparedRequest{request, bytes};
}

QCoro::Task<BedrockAnthropicResponse> BedrockService::invoke(QList<AnthropicMessage> messages,
                                                             QList<SystemContentBlock> system,
                                                             QList<AnthropicToolDefinition> tools, qint64 maxTokens,
                                                             QString modelId)
{
    // The model ID becomes part of the path: "m1" gives /model/m1/invoke.
    const PreparedRequest prepared = co_await prepare(messages, system, tools, maxTokens, std::nullopt,
                                                      QStringLiteral("/model/") + modelId + QStringLiteral("/invoke"),
                                                      true);
    const ai_http::Response response = co_await ai_http::post(m_network, prepared.request, prepared.body);
    // Throws unless the status is 200, so an error body is not parsed as an answer.
    validateResponse(response.statusCode, response.body);
    co_return BedrockAnthropicResponse::fromJson(json_coding::parseDocument(response.body));
}

QCoro::Task<BedrockAnthropicResponse>
BedrockService::invokeWithResponseStream(QList<AnthropicMessage> messages, QList<SystemContentBlock> system,
                                         QList<AnthropicToolDefinition> tools, qint64 maxTokens,
                                         std::optional<ThinkingConfig> thinking, QString modelId, TextHandler onText,
                                         TextHandler onThinking, std::shared_ptr<ai_http::StreamAbort> abort)
{
    const PreparedRequest prepared =
        co_await prepare(messages, system, tools, maxTokens, thinking,
                         QStringLiteral("/model/") + modelId + QStringLiteral("/invoke-with-response-stream"), false);
    ai_http::StreamedResponse response(m_network, prepared.request, prepared.body, std::move(abort));
    co_await response.waitForHead();
    // Also true when there is no status. The condition matches what validateResponse rejects, so
    // this branch always ends in an exception; the body is read first to give that error its text.
    if (response.statusCode() != 200) {
        const QByteArray body = co_await response.readToEnd();
        validateResponse(response.statusCode(), body);
    }
    AnthropicStreamAssembler assembler(std::move(onText), std::move(onThinking));
    // Chunks may end inside a frame, so one assembler must see them all, in order. The callbacks
    // run from within feed.
    while (const auto chunk = co_await response.nextChunk())
        assembler.feed(*chunk);
    // This is where a body that was cut short is noticed, even if all its text has already reached
    // the callbacks.
    co_return assembler.finish();
}

void BedrockService::prefetchCredentials()
{
    if (!m_configuration().isConfigured())
        return;
    // The task starts at once and runs on after its handle is dropped; a later request can then
    // find the credentials ready.
    warmCredentials(&m_credentialManager);
}

void BedrockService::validateResponse(std::optional<int> statusCode, const QByteArray &body)
{
    if (!statusCode)
        throw BedrockError::invalidResponse();
    if (*statusCode == 200)
        return;
    const QString text = ai_http::strictUtf8(body).value_or(QStringLiteral("Unknown error"));
    // The body is appended after arg() has run, so a "%1" inside it is not replaced. Status 403
    // with body "denied" logs "HTTP 403: denied".
    bedrockDiagnostic(QStringLiteral("HTTP %1: ").arg(*statusCode) + text);
    throw BedrockError::httpError(*statusCode, text);
}

AnthropicMessage BedrockService::makeAnthropicMessage(const BedrockGLMChatMessage &message)
{
    using Role = BedrockGLMChatMessage::Role;
    // Only user and assistant roles are produced. System text becomes a user message, and a tool
    // result becomes a user message that names the call it answers, with an empty string for a
    // missing ID or content.
    switch (message.role) {
    case Role::system:
    case Role::user: return {AnthropicMessage::Role::user, message.content.value_or(QString())};
    case Role::tool:
        return {AnthropicMessage::Role::user,
                QList<ContentBlock>{{ContentBlock::ToolResult{message.toolCallId.value_or(QString()),
                                                              message.content.value_or(QString()), std::nullopt}}}};
    case Role::assistant: break;
    }

    QList<ContentBlock> blocks;
    const QList<BedrockGLMToolCall> toolCalls = message.toolCalls.value_or(QList<BedrockGLMToolCall>());
    // With thinking on, a turn's tool calls must come back with the signed thinking before them.
    if (!toolCalls.isEmpty()) {
        // Blocks keep their stored order, and signatures and redacted data are passed on
        // unchanged. A turn without tool calls leaves its thinking out.
        for (const ResponseContentBlock &block : message.thinkingBlocks) {
            if (const auto *thinking = std::get_if<ResponseContentBlock::Thinking>(&block.value))
                blocks.append({ContentBlock::Thinking{thinking->thinking, thinking->signature}});
            else if (const auto *redacted = std::get_if<ResponseContentBlock::RedactedThinking>(&block.value))
                blocks.append({ContentBlock::RedactedThinking{redacted->data}});
        }
    }
    if (message.content && !message.content->isEmpty())
        blocks.append({ContentBlock::Text{*message.content, std::nullopt}});
    for (const BedrockGLMToolCall &call : toolCalls) {
        JSONValue::Object input;
        const QByteArray arguments = call.arguments.toUtf8();
        // Parsing runs without exceptions: malformed text gives a discarded value, which is not an
        // object. So "{" and "[1]" both leave the input empty, while {"a":1} is carried over.
        const Json parsed = Json::parse(arguments.constData(), arguments.constData() + arguments.size(), nullptr, false);
        if (parsed.is_object()) {
            try {
                input = JSONValue::objectFromJson(parsed);
            } catch (const DecodingError &) {
                input.clear(); // unreadable arguments: the call is kept with an empty input
            }
        }
        blocks.append({ContentBlock::ToolUse{call.id, call.name, input}});
    }
    // A turn with neither text nor tool calls becomes an empty string instead of an empty block
    // list, even if it had thinking.
    if (blocks.isEmpty())
        return {AnthropicMessage::Role::assistant, QString()};
    return {AnthropicMessage::Role::assistant, blocks};
}

BedrockGLMChatResult BedrockService::makeChatResult(const BedrockAnthropicResponse &response)
{
    QString text;
    QString reasoning;
    QList<BedrockGLMToolCall> toolCalls;
    QList<ResponseContentBlock> thinkingBlocks;
    // Text and reasoning are joined without a separator: "Hel" and "lo" give "Hello". Thinking is
    // also kept as whole blocks, because the joined string loses the signatures needed to send it
    // back; redacted blocks add no reasoning text.
    for (const ResponseContentBlock &block : response.content) {
        if (const auto *textBlock = std::get_if<ResponseContentBlock::Text>(&block.value)) {
            text += textBlock->text;
        } else if (const auto *thinking = std::get_if<ResponseContentBlock::Thinking>(&block.value)) {
            reasoning += thinking->thinking;
            thinkingBlocks.append(block);
        } else if (std::holds_alternative<ResponseContentBlock::RedactedThinking>(block.value)) {
            thinkingBlocks.append(block);
        } else if (const auto *tool = std::get_if<ResponseContentBlock::ToolUse>(&block.value)) {
            // Set beforehand so that it remains when the conversion below throws; the call itself
            // is kept.
            QString arguments = QStringLiteral("{}");
            try {
                arguments = QString::fromStdString(JSONValue::objectToJson(JSONValue::objectFromAny(tool->input)).dump());
            } catch (const JSONValueEncodingError &) {
                // a non-finite number cannot be written: "{}" as for any unwritable input
            }
            toolCalls.append({tool->id, tool->name, arguments});
        }
    }

    BedrockGLMChatResult result;
    result.assistantMessage.role = BedrockGLMChatMessage::Role::assistant;
    // Empty text, reasoning and tool calls stay unset, so a reader can test for presence alone.
    if (!text.isEmpty())
        result.assistantMessage.content = text;
    if (!reasoning.isEmpty())
        result.assistantMessage.reasoningContent = reasoning;
    if (!toolCalls.isEmpty())
        result.assistantMessage.toolCalls = toolCalls;
    result.assistantMessage.thinkingBlocks = thinkingBlocks;
    // The blocks are also handed on as received, in their original order, which the joined fields
    // above do not preserve.
    result.content = response.content;
    result.stopReason = response.stopReason;
    // Without usage the field stays unset, which differs from zero. Missing cache counts become 0:
    // input 10 and output 5 alone give 10, 5, 0, 0.
    if (response.usage)
        result.tokenUsage = BedrockTokenUsage{response.usage->inputTokens, response.usage->outputTokens,
                                              response.usage->cacheCreationInputTokens.value_or(0),
                                              response.usage->cacheReadInputTokens.value_or(0)};
    return result;
}
