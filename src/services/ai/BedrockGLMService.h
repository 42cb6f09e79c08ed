#pragma once

#include "model/ai/BedrockGLMChat.h"
#include "services/ai/AIConfiguration.h"

#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include <functional>

class CognitoCredentialManager;
class QNetworkAccessManager;

// GLM models on Bedrock through the chat-completions endpoint, whole or as server-sent events.
class BedrockGLMService {
public:
    using TextHandler = std::function<void(const QString &)>;

    static constexpr int requestTimeoutSeconds = 300;
    static inline const QString chatCompletionsPath = QStringLiteral("/openai/v1/chat/completions");

    BedrockGLMService(QNetworkAccessManager &network, CognitoCredentialManager &credentialManager,
                      AIConfigurationSource configuration);

    QCoro::Task<BedrockGLMChatResult> chat(QList<BedrockGLMChatMessage> messages, QString system,
                                           QList<BedrockGLMToolDefinition> tools, qint64 maxTokens, QString model,
                                           double temperature, bool disableThinking);
    // onText gets every non-empty answer fragment on this object's thread (the main thread), in
    // order, before the next line is read; never after the call has ended.
    QCoro::Task<BedrockGLMChatResult> streamChat(QList<BedrockGLMChatMessage> messages, QString system,
                                                 QList<BedrockGLMToolDefinition> tools, qint64 maxTokens,
                                                 QString model, double temperature, bool disableThinking,
                                                 TextHandler onText);

    // The JSON body of a chat-completions request.
    static QByteArray makeRequestBody(const QList<BedrockGLMChatMessage> &messages, const QString &system,
                                      const QList<BedrockGLMToolDefinition> &tools, qint64 maxTokens,
                                      const QString &model, double temperature, bool disableThinking, bool stream);
    // Reads a whole answer; throws BedrockGLMError::missingMessage without choices.
    static BedrockGLMChatResult parseChatCompletion(const QByteArray &body);

private:
    struct PreparedRequest {
        QNetworkRequest request;
        QByteArray body;
    };
    QCoro::Task<PreparedRequest> makeChatCompletionRequest(QByteArray body, bool stream);

    QNetworkAccessManager &m_network;
    CognitoCredentialManager &m_credentialManager;
    AIConfigurationSource m_configuration;
};
