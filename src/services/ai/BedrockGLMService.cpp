/*
 * Turns a chat into a signed chat-completions request and its answer into a BedrockGLMChatResult.
 * Both calls take the same path: makeRequestBody writes the JSON, makeChatCompletionRequest adds
 * address, headers and signature, and the request goes out with exactly the bytes that were
 * signed. A whole answer is then read by parseChatCompletion, while a streamed one passes chunk by
 * chunk through a line splitter into a GLMStreamAssembler. Failures leave as exceptions through
 * the awaited task.
 */
#include "services/ai/BedrockGLMService.h"

#include "model/JsonCoding.h"
#include "services/ai/AIErrors.h"
#include "services/ai/AIHttp.h"
#include "services/ai/AWSSignatureV4.h"
#include "services/ai/BedrockService.h"
#include "services/ai/CognitoCredentialManager.h"
#include "services/ai/GLMContentBlocks.h"
#include "services/ai/GLMStreamAssembler.h"

using Json = nlohmann::ordered_json;
using namespace json_coding;

// The network manager and credential manager are held by reference, so both must outlive the
// service and its running calls. The configuration source is asked again for each request, so
// changed settings apply from the next one.
BedrockGLMService::BedrockGLMService(QNetworkAccessManager &network, CognitoCredentialManager &credentialManager,
                                     AIConfigurationSource configuration)
    : m_network(network), m_credentialManager(credentialManager), m_configuration(std::move(configuration))
{
}

QByteArray BedrockGLMService::makeRequestBody(const QList<BedrockGLMChatMessage> &messages, const QString &system,
                                              const QList<BedrockGLMToolDefinition> &tools, qint64 maxTokens,
                                              const QString &model, double temperature, bool disableThinking,
                                              bool stream)
{
    Json wireMessages = Json::array();
    // The system prompt goes first, ahead of the conversation; an empty one adds no message.
    if (!system.isEmpty())
        wireMessages.push_back({{"role", "system"}, {"content", system.toStdString()}});
    for (const BedrockGLMChatMessage &message : messages) {
        Json wire = {{"role", rawValue(message.role).toStdString()}};
        // Content is written even when absent, as null, so a turn that holds only tool calls still
        // has the key. The optional fields below are left out instead.
        wire["content"] = message.content ? Json(message.content->toStdString()) : Json(nullptr);
        if (message.reasoningContent)
            wire["reasoning_content"] = message.reasoningContent->toStdString();
        if (message.toolCalls) {
            Json calls = Json::array();
            // Arguments travel as a JSON string, not as a nested object: {"a":1} is sent as
            // "{\"a\":1}".
            for (const BedrockGLMToolCall &call : *message.toolCalls)
                calls.push_back({{"id", call.id.toStdString()},
                                 {"type", "function"},
                                 {"function", {{"name", call.name.toStdString()}, {"arguments", call.arguments.toStdString()}}}});
            wire["tool_calls"] = calls;
        }
        if (message.toolCallId)
            wire["tool_call_id"] = message.toolCallId->toStdString();
        if (message.name)
            wire["name"] = message.name->toStdString();
        wireMessages.push_back(wire);
    }

    // The ordered JSON type keeps keys in the order they are added, so equal input gives equal
    // bytes.
    Json body = {{"model", model.toStdString()}, {"messages", wireMessages}};
    // Without tools the key is left out rather than sent as an empty array.
    if (!tools.isEmpty()) {
        Json definitions = Json::array();
        for (const BedrockGLMToolDefinition &tool : tools)
            definitions.push_back({{"type", "function"},
                                   {"function",
                                    {{"name", tool.name.toStdString()},
                                     {"description", tool.description.toStdString()},
                                     {"parameters", JSONValue::objectToJson(tool.inputSchema)}}}});
        body["tools"] = definitions;
    }
    body["stream"] = stream;
    body["temperature"] = temperature;
    body["max_tokens"] = maxTokens;
    // Written in both cases, so the choice does not rest on a default of the model.
    body["thinking"] = {{"type", disableThinking ? "disabled" : "enabled"}};
    return QByteArray::fromStdString(body.dump());
}

QCoro::Task<BedrockGLMService::PreparedRequest> BedrockGLMService::makeChatCompletionRequest(QByteArray body,
                                                                                            bool stream)
{
    // One copy serves the whole request: the address and the signing region stay in step even if
    // the settings change while the credentials are awaited.
    const AIConfiguration configuration = m_configuration();
    const QUrl url = configuration.requireBedrockUrl(chatCompletionsPath);
    const AWSSignatureV4::AWSCredentials credentials = co_await m_credentialManager.getCredentials();
    QNetworkRequest request = ai_http::makeRequest(url, std::chrono::seconds(requestTimeoutSeconds));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", stream ? "text/event-stream" : "application/json");
    // Signing comes last, once address and headers are set. The signature covers a hash of the
    // body, so a later change to the bytes would make it invalid; that is why the body is returned
    // along with the request.
    AWSSignatureV4::sign(request, body, credentials, configuration.region, BedrockService::signingService);
    co_return PreparedRequest{request, body};
}

// Arguments are taken by value because the coroutine outlives the caller's expression while it is
// suspended.
QCoro::Task<BedrockGLMChatResult> BedrockGLMService::chat(QList<BedrockGLMChatMessage> messages, QString system,
                                                          QList<BedrockGLMToolDefinition> tools, qint64 maxTokens,
                                                          QString model, double temperature, bool disableThinking)
{
    // The body is written before anything is asked of the network, so a writing error sends nothing.
    QByteArray body = makeRequestBody(messages, system, tools, maxTokens, model, temperature, disableThinking, false);
    const PreparedRequest prepared = co_await makeChatCompletionRequest(std::move(body), false);
    const ai_http::Response response = co_await ai_http::post(m_network, prepared.request, prepared.body);
    // A missing status also counts as a failure here and is reported as 0.
    if (response.statusCode != 200)
        throw BedrockGLMError::httpError(response.statusCode.value_or(0),
                                         ai_http::strictUtf8(response.body).value_or(QStringLiteral("Unknown error")));
    co_return parseChatCompletion(response.body);
}

QCoro::Task<BedrockGLMChatResult> BedrockGLMService::streamChat(QList<BedrockGLMChatMessage> messages, QString system,
                                                                QList<BedrockGLMToolDefinition> tools,
                                                                qint64 maxTokens, QString model, double temperature,
                                                                bool disableThinking, TextHandler onText)
{
    QByteArray body = makeRequestBody(messages, system, tools, maxTokens, model, temperature, disableThinking, true);
    // The stream flag must match the one written into the body, since it picks the Accept header.
    const PreparedRequest prepared = co_await makeChatCompletionRequest(std::move(body), true);
    ai_http::StreamedResponse response(m_network, prepared.request, prepared.body);
    co_await response.waitForHead();
    const std::optional<int> status = response.statusCode();
    // Unlike in chat, a missing status has its own error here and is not reported as status 0.
    if (!status)
        throw BedrockGLMError::invalidResponse();

    // The error body is gathered through the same kind of splitter, its lines joined with nothing
    // put between them. The handler returns true so that reading goes on to the end.
    if (*status != 200) {
        QString errorText;
        ServerSentEventLineSplitter lines([&errorText](const QString &line) {
            errorText += line;
            return true;
        });
        while (const auto chunk = co_await response.nextChunk())
            lines.feed(*chunk);
        lines.finish();
        throw BedrockGLMError::httpError(*status, errorText);
    }

    // The assembler is declared before the splitter because the splitter's handler refers to it.
    GLMStreamAssembler assembler(std::move(onText));
    ServerSentEventLineSplitter lines([&assembler](const QString &line) { return assembler.parseServerSentEvent(line); });
    bool reading = true;
    while (reading) {
        const auto chunk = co_await response.nextChunk();
        // There are two ways out: feed returns false, which leaves the rest of the body unread, or
        // the body ends, and then finish() closes the splitter before the result is taken.
        reading = chunk ? lines.feed(*chunk) : (lines.finish(), false);
    }
    co_return assembler.result();
}

BedrockGLMChatResult BedrockGLMService::parseChatCompletion(const QByteArray &bytes)
{
    const Json json = parseDocument(bytes);
    requireObject(json, {});
    const Json &choices = requireKey(json, QStringLiteral("choices"), {});
    if (!choices.is_array())
        throwTypeMismatch(QStringLiteral("an array"), choices, {QStringLiteral("choices")});
    // Every choice must read, though only the first is used.
    QList<BedrockGLMChatMessage> messages;
    for (size_t i = 0; i < choices.size(); ++i) {
        // The path tells an error where it happened: a bad name in the second tool call of the
        // first choice is reported at choices, 0, message, tool_calls, 1, function, name.
        const QStringList path{QStringLiteral("choices"), QString::number(i)};
        requireObject(choices[i], path);
        const QStringList messagePath = appended(path, QStringLiteral("message"));
        const Json &wire = requireObject(requireKey(choices[i], QStringLiteral("message"), path), messagePath);
        BedrockGLMChatMessage message;
        // The role is fixed and not read from the answer.
        message.role = BedrockGLMChatMessage::Role::assistant;
        message.content = decodeOptionalString(wire, QStringLiteral("content"), messagePath);
        message.reasoningContent = decodeOptionalString(wire, QStringLiteral("reasoning_content"), messagePath);
        // A missing or null tool_calls leaves the field unset, while an empty array sets an empty
        // list.
        const auto calls = wire.find("tool_calls");
        if (calls != wire.end() && !calls->is_null()) {
            const QStringList callsPath = appended(messagePath, QStringLiteral("tool_calls"));
            if (!calls->is_array())
                throwTypeMismatch(QStringLiteral("an array"), *calls, callsPath);
            QList<BedrockGLMToolCall> toolCalls;
            for (size_t c = 0; c < calls->size(); ++c) {
                const QStringList callPath = appended(callsPath, QString::number(c));
                const Json &call = requireObject((*calls)[c], callPath);
                const QString id = decodeString(requireKey(call, QStringLiteral("id"), callPath),
                                                appended(callPath, QStringLiteral("id")));
                const QStringList functionPath = appended(callPath, QStringLiteral("function"));
                const Json &function = requireObject(requireKey(call, QStringLiteral("function"), callPath), functionPath);
                // Name and arguments are required, like the id. The arguments stay the string that
                // was received; whether they hold valid JSON is not checked here.
                toolCalls.append({id,
                                  decodeString(requireKey(function, QStringLiteral("name"), functionPath),
                                               appended(functionPath, QStringLiteral("name"))),
                                  decodeString(requireKey(function, QStringLiteral("arguments"), functionPath),
                                               appended(functionPath, QStringLiteral("arguments")))});
            }
            message.toolCalls = toolCalls;
        }
        messages.append(message);
    }
    // Reached with no messages only when choices is an empty array; a missing key or an unreadable
    // entry has thrown before.
    if (messages.isEmpty())
        throw BedrockGLMError::missingMessage();
    const BedrockGLMChatMessage &first = messages.first();
    // Stop reason and token usage stay unset, as neither is read from the document.
    return {first, glmContentBlocks(first), std::nullopt, std::nullopt};
}
