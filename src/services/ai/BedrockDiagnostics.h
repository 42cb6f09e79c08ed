#pragma once

#include <QString>

// One diagnostic line of the Bedrock client, "[BedrockService] " first; never shown to the user
// and never given a credential.
void bedrockDiagnostic(const QString &line);
