#pragma once

#include "services/ai/AIConfiguration.h"
#include "services/ai/BedrockGLMService.h"
#include "services/ai/BedrockService.h"
#include "services/ai/CognitoCredentialManager.h"

#include <QNetworkAccessManager>

class UserDefaults;

// The AI clients of one process, sharing one HTTP session and one credential cache. Built once
// at start-up and handed to the views that use AI; lives on the main thread.
class AIClients {
public:
    explicit AIClients(AIConfigurationSource configuration);
    // Reads the settings from defaults at every call.
    explicit AIClients(const UserDefaults &defaults);

    CognitoCredentialManager &credentialManager() { return m_credentialManager; }
    BedrockService &bedrock() { return m_bedrock; }
    BedrockGLMService &glm() { return m_glm; }
    // Empty when AI can be used; otherwise the sentence that says which settings to fill.
    QString notConfiguredMessage() const;

private:
    AIConfigurationSource m_configuration;
    QNetworkAccessManager m_network;
    CognitoCredentialManager m_credentialManager;
    BedrockService m_bedrock;
    BedrockGLMService m_glm;
};
