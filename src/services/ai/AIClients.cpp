/*
 * Wires the AI clients to one network session, credential manager and settings source, and turns a
 * failed settings check into a message.
 */
#include "services/ai/AIClients.h"

#include "platform/UserDefaults.h"

AIClients::AIClients(AIConfigurationSource configuration)
    : m_configuration(std::move(configuration)), m_credentialManager(m_network, m_configuration),
      m_bedrock(m_network, m_credentialManager, m_configuration), m_glm(m_network, m_credentialManager, m_configuration)
{
}

// The source keeps a reference to defaults, which must outlive this object.
AIClients::AIClients(const UserDefaults &defaults)
    : AIClients([&defaults] { return AIConfiguration::fromDefaults(defaults); })
{
}

QString AIClients::notConfiguredMessage() const
{
    try {
        m_configuration().requireBedrockUrl(QString());
        m_configuration().requireCognitoEndpoint();
        m_configuration().requireStsEndpoint();
    } catch (const AINotConfiguredError &error) {
        return error.loggedUserMessage();
    }
    return {};
}
