#include "services/agent/AgentToolCallDisplay.h"

#include "platform/Graphemes.h"
#include "services/agent/AgentToolRoster.h"
#include "services/agent/AgentToolSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString genericSymbol = QStringLiteral("gearshape");
const QString genericStatusPhrase = QStringLiteral("Processing");

// "get_convex_query_guide" reads "Get Convex Query Guide".
QString capitalizedWords(const QString &toolName)
{
    QStringList words = toolName.split(u'_');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

QString textOr(const char *text, const QString &fallback)
{
    return text ? QString::fromUtf8(text) : fallback;
}

} // namespace

ToolCallDisplayInfo toolCallDisplayInfo(const QString &toolName, const QString &argumentsJSON)
{
    const QJsonDocument document = QJsonDocument::fromJson(argumentsJSON.toUtf8());
    const QJsonObject arguments = document.isObject() ? document.object() : QJsonObject();
    const AgentToolRow *tool = agent_tool_roster::row(toolName);
    const QString label = tool && tool->label ? tool->label(arguments) : capitalizedWords(toolName);
    return {label, toolSymbolName(toolName)};
}

namespace {

// What a write's answer may end with: the rollback of the transaction its script left open.
QString rolledBackPattern()
{
    return QStringLiteral("(?:; ") + QRegularExpression::escape(agent_tool::scriptTransactionRolledBackText)
        + QStringLiteral(".*)?");
}

} // namespace

std::optional<QString> stoppedOutcome(const QString &result)
{
    // A write the user declined keeps its label: the user, not the Stop, kept it from running.
    if (result == agent_tool::writeStoppedBeforeRunningText || result == agent_tool::stoppedText)
        return agent_tool::writeStoppedBeforeRunningText;
    // The driver's words for a stopped write: with the count of a script's statements that ran, or
    // alone for one statement.
    static const QRegularExpression driverStopped(
        QStringLiteral("^") + QRegularExpression::escape(agent_tool::writeFailurePrefix)
            + QStringLiteral("(The query was stopped(?: after \\d+ of \\d+ statements)?") + rolledBackPattern()
            + QStringLiteral(")$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = driverStopped.match(result);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<UnfinishedWrite> unfinishedWrite(const QString &result)
{
    if (const std::optional<QString> stopped = stoppedOutcome(result))
        return UnfinishedWrite{*stopped, true};
    // The driver's words for a script that failed partway: a statement's failure with the count, or
    // the lost connection's; or a script that ran to its end inside the transaction it opened.
    static const QRegularExpression driverFailed(
        QStringLiteral("^") + QRegularExpression::escape(agent_tool::writeFailurePrefix)
            + QStringLiteral("(.*\\(after \\d+ of \\d+ statements: statement \\d+, .*, failed\\)") + rolledBackPattern()
            + QStringLiteral("|The connection to the server was lost after \\d+ of \\d+ statements.*|")
            + QRegularExpression::escape(agent_tool::scriptLeftTransactionOpenText) + QStringLiteral(".*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = driverFailed.match(result);
    if (!match.hasMatch())
        return std::nullopt;
    return UnfinishedWrite{match.captured(1), false};
}

QString stoppedToolCallLabel(const QString &label, const QString &result)
{
    return stoppedOutcome(result).value_or(label);
}

QString toolSymbolName(const QString &toolNameOrGroupKey)
{
    if (const AgentToolGroup *group = agent_tool_roster::group(toolNameOrGroupKey))
        return QString::fromUtf8(group->symbolName);
    const AgentToolRow *tool = agent_tool_roster::row(toolNameOrGroupKey);
    return tool ? textOr(tool->symbolName, genericSymbol) : genericSymbol;
}

QString toolGroupKey(const QString &toolName)
{
    const AgentToolRow *tool = agent_tool_roster::row(toolName);
    return tool && tool->group ? QString::fromUtf8(tool->group->key) : toolName;
}

QString toolGroupTitle(const QString &toolNameOrGroupKey)
{
    if (const AgentToolGroup *group = agent_tool_roster::group(toolNameOrGroupKey))
        return QString::fromUtf8(group->statusPhrase);
    const AgentToolRow *tool = agent_tool_roster::row(toolNameOrGroupKey);
    if (!tool)
        return genericStatusPhrase;
    return tool->group ? QString::fromUtf8(tool->group->statusPhrase) : textOr(tool->statusPhrase, genericStatusPhrase);
}

QString queryPreview(const QString &statement)
{
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"));
    QString preview = statement.trimmed();
    if (preview.isEmpty())
        return {};
    preview.replace(whitespaceRun, QStringLiteral(" "));
    if (graphemeCount(preview) > 60)
        return graphemePrefix(preview, 57) + QStringLiteral("...");
    return preview;
}
