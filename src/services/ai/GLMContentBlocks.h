#pragma once

#include "model/ai/BedrockGLMChat.h"

// The content blocks of a GLM answer, whole or streamed: its reasoning, its text and its tool
// calls. Arguments that do not read as a JSON object give the call an empty input.
QList<ResponseContentBlock> glmContentBlocks(const BedrockGLMChatMessage &message);
