#pragma once

#include "model/ai/JSONValue.h"

#include <QString>

// A tool offered to a model: its name, what it does and the JSON Schema of its arguments.
struct BedrockGLMToolDefinition {
    QString name;
    QString description;
    JSONValue::Object inputSchema;

    friend bool operator==(const BedrockGLMToolDefinition &, const BedrockGLMToolDefinition &) = default;
};
