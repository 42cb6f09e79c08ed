#pragma once

#include "model/ai/AnthropicMessages.h"
#include "model/ai/BedrockGLMChat.h"
#include "services/ai/AIConfiguration.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CognitoCredentialManager;
class QNetworkAccessManager;
namespace ai_http {
class StreamAbort;
}

// Anthropic models on Bedrock: one signed Messages request per call, answered whole or streamed.
class BedrockService {
public:
    using TextHandler = std::function<void(const QString &)>;

    static constexpr int requestTimeoutSeconds = 300;
    static inline const QString anthropicVersion = QStringLiteral("bedrock-2023-05-31");
    static inline const QString interleavedThinkingBeta = QStringLiteral("interleaved-thinking-2025-05-14");
    static inline const QString signingService = QStringLiteral("bedrock");

    BedrockService(QNetworkAccessManager &network, CognitoCredentialManager &credentialManager,
                   AIConfigurationSource configuration);

    QCoro::Task<BedrockAnthropicResponse> invoke(QList<AnthropicMessage> messages, QList<SystemContentBlock> system,
                                                 QList<AnthropicToolDefinition> tools, qint64 maxTokens,
                                                 QString modelId);
    // onText and onThinking run on this object's thread (the main thread), one at a time, in
    // stream order, and never after the call has ended.
    QCoro::Task<BedrockAnthropicResponse> invokeWithResponseStream(QList<AnthropicMessage> messages,
                                                                   QList<SystemContentBlock> system,
                                                                   QList<AnthropicToolDefinition> tools,
                                                                   qint64 maxTokens,
                                                                   std::optional<ThinkingConfig> thinking,
                                                                   QString modelId, TextHandler onText,
                                                                   TextHandler onThinking,
                                                                   std::shared_ptr<ai_http::StreamAbort> abort = {});
    // Warms the credential cache; returns at once and drops the outcome. Does nothing until the
    // AI settings are filled.
    void prefetchCredentials();
    // Test seam: how long a request may go without a byte before it fails as timed out.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    static AnthropicMessage makeAnthropicMessage(const BedrockGLMChatMessage &message);
    static BedrockGLMChatResult makeChatResult(const BedrockAnthropicResponse &response);
    // Throws BedrockError::invalidResponse or httpError unless the status is exactly 200.
    static void validateResponse(std::optional<int> statusCode, const QByteArray &body);

private:
    struct PreparedRequest;
    QCoro::Task<PreparedRequest> prepare(const QList<AnthropicMessage> &messages, const QList<SystemContentBlock> &system,
                                         const QList<AnthropicToolDefinition> &tools, qint64 maxTokens,
                                         const std::optional<ThinkingConfig> &thinking, const QString &path,
                                         bool acceptJson);

    QNetworkAccessManager &m_network;
    CognitoCredentialManager &m_credentialManager;
    AIConfigurationSource m_configuration;
    std::chrono::milliseconds m_requestTimeout{std::chrono::seconds(requestTimeoutSeconds)};
};
