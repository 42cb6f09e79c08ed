/*
 * Builds a conversation's engine by wrapping a new driver session in the engine's database access
 * and passing on the environment's services.
 */
#include "services/agent/AgentEngineFactory.h"

#include "drivers/DatabaseDriverFactory.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionUriPreparer.h"
#include "services/DriverSession.h"
#include "services/agent/BedrockAgentEngine.h"
#include "services/ai/AIClients.h"

std::shared_ptr<AgentEngine> makeAgentEngine(const ApplicationEnvironment &environment)
{
    ConnectionUriPreparer preparer(&DatabaseDriverFactory::makeDriver);
    // Set before the preparer is moved into the session below, which owns it from then on.
    preparer.setSSHTunnelService(environment.tunnelService);
    auto session = std::make_shared<DriverSession>(std::move(preparer), *environment.keychain);
    // Without AI clients the engine gets a null Bedrock pointer.
    BedrockService *bedrock = environment.aiClients ? &environment.aiClients->bedrock() : nullptr;
    return std::make_shared<BedrockAgentEngine>(bedrock, environment.analytics, environment.keychain,
                                                environment.formatters, AgentDriverAccess::over(std::move(session)));
}
