#pragma once

#include "model/ai/BedrockGLMToolDefinition.h"

#include <QList>

#include <memory>

class Connection;

// The tools the agent offers the model: the ten the engine holds, and each surface's list.
// Every definition is made once per process and never changes.
namespace agent_tools {

const BedrockGLMToolDefinition &listTablesTool();
const BedrockGLMToolDefinition &runQueryTool();
const BedrockGLMToolDefinition &openQueryTabTool();
const BedrockGLMToolDefinition &runWriteQueryTool();
const BedrockGLMToolDefinition &setNotebookInfoTool();
const BedrockGLMToolDefinition &listNotebookBlocksTool();
const BedrockGLMToolDefinition &getTableSchemaTool();
const BedrockGLMToolDefinition &arrangeDashboardTool();
const BedrockGLMToolDefinition &listDatabasesTool();
const BedrockGLMToolDefinition &convexQueryGuideTool();

// Whether any of the connections is a Convex connection.
bool anyConvexConnection(const QList<std::shared_ptr<Connection>> &connections);

// The notebook panel's 15 tools, and the Convex guide last when a Convex connection is selected.
QList<BedrockGLMToolDefinition> notebookToolDefinitions(const QList<std::shared_ptr<Connection>> &connections);
// The table chat's four reading tools, run_write_query while writes can be approved, open_query_tab
// while tabs can be opened, and the Convex guide last when a Convex connection is selected.
QList<BedrockGLMToolDefinition> tableToolDefinitions(const QList<std::shared_ptr<Connection>> &connections,
                                                     bool writesCanBeApproved, bool queryTabsCanOpen);

} // namespace agent_tools
