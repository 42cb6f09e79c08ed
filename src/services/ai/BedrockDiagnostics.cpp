/*
 * Writes Bedrock client lines to one Qt logging category at info level, unquoted.
 */
#include "services/ai/BedrockDiagnostics.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBedrockService, "tavo.ai.bedrock")

void bedrockDiagnostic(const QString &line)
{
    qCInfo(lcBedrockService).noquote() << QStringLiteral("[BedrockService] ") + line;
}
