#pragma once

#include "model/ai/BedrockGLMToolDefinition.h"
#include "model/notebook/NotebookKinds.h"

#include <QList>
#include <QString>

// The agent's tools that create and update notebook blocks: one of each per block kind. Each
// definition is built once per process on first use (thread-safe) and never changes.
namespace notebook_block_tools {

// create_chart_block, create_text_block, create_single_value_block, create_query_block.
QList<BedrockGLMToolDefinition> createToolDefinitions();
// update_chart_block, update_text_block, update_single_value_block, update_query_block.
QList<BedrockGLMToolDefinition> updateToolDefinitions();

const BedrockGLMToolDefinition &createToolDefinition(NotebookBlockKind kind);
const BedrockGLMToolDefinition &updateToolDefinition(NotebookBlockKind kind);

// The create schema's properties and required list with "block_id" added (first in the list);
// every other top-level key of the create schema is left behind.
BedrockGLMToolDefinition makeUpdateToolDefinition(const JSONValue::Object &createSchema, const QString &name,
                                                  const QString &description);

} // namespace notebook_block_tools
