/*
 * Builds the texts that tell the model about its surroundings: the two system prompts, the
 * connections, the notebook's blocks, the open table and the write rules. buildAgentSystemPrompt
 * serves the notebook and buildAgentContext the table chat; both start from a prompt resource, add
 * tagged sections and end with the Convex guidance when a Convex connection is present. Block
 * lines share one layout and differ only in prefix and content length. The file also tidies
 * queries for blocks, recognises small talk and masks secrets in error texts.
 */
#include "services/agent/AgentTexts.h"

#include "model/Connection.h"
#include "model/UuidText.h"
#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ChartType.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "services/agent/AgentResultText.h"
#include "services/agent/AgentToolDefinitions.h"
#include "services/formatters/JSFormatter.h"
#include "services/formatters/QueryFormatters.h"
#include "services/formatters/SQLFormatter.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace agent_text {

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    // A missing resource ends the program, so callers need no error path and never see an empty
    // prompt for that reason.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The agent's text resource %s is missing from the build", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QString cutText(const QString &text, qsizetype length)
{
    // The dots come on top of the length here: a limit of 80 can give 83 characters, unlike the
    // table cells, whose dots count towards the limit.
    return characterCount(text) > length ? firstCharacters(text, length) + QStringLiteral("...") : text;
}

QString blockLine(const QString &prefix, const NotebookBlock &block, qsizetype contentLength)
{
    // The one layout for both kinds of block line, so the id reads the same in the prompt and in
    // the block listing.
    return prefix + QStringLiteral("id: ") + upperCaseUuidText(block.id()) + QStringLiteral(" | type: ")
        + rawValue(block.blockType()) + QStringLiteral(" | title: \"") + block.title() + QStringLiteral("\" | ")
        + blockSummaryDetail(block, contentLength);
}

template <typename Enum>
QString generatedList(const std::vector<Enum> &cases)
{
    QStringList lines;
    // Built from the enum's cases, so a new chart type or aggregation reaches the prompt without a
    // change to the resource.
    for (const Enum value : cases)
        lines.append(QStringLiteral("  - ") + rawValue(value) + QStringLiteral(": ") + displayName(value));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString convexQueryGuidance(const QList<std::shared_ptr<Connection>> &connections)
{
    // Tested before the resource is touched: without a Convex connection the result is empty and
    // adds nothing to the prompt. Otherwise the file is read on first use and kept.
    if (!agent_tools::anyConvexConnection(connections))
        return {};
    static const QString guidance = resourceText(QStringLiteral(":/agent/convex-query-guidance.txt"));
    return guidance;
}

QString convexQueryGuide()
{
    static const QString guide = resourceText(QStringLiteral(":/agent/convex-query-guide.md"));
    return guide;
}

QString blockSummaryDetail(const NotebookBlock &block, qsizetype contentLength)
{
    const QString unconfigured = QStringLiteral("unconfigured");
    const QString none = QStringLiteral("none");
    switch (block.blockType()) {
    case NotebookBlockKind::text: return QStringLiteral("content: ") + cutText(block.textContent(), contentLength);
    case NotebookBlockKind::chart: {
        const std::optional<ChartBlockConfig> config = block.chartConfig();
        if (!config)
            return unconfigured;
        // value() gives an empty list for a missing key, so a missing and an empty x axis both
        // read "none". Only the first x field is shown, whereas the y fields are all listed.
        const QStringList x = config->fields.value(QStringLiteral("xAxis"));
        const auto y = config->fields.constFind(QStringLiteral("yAxis"));
        return QStringLiteral("chart_type: ") + rawValue(config->chartType) + QStringLiteral(", table: ")
            + config->tableName + QStringLiteral(", x: ") + (x.isEmpty() ? none : x.first()) + QStringLiteral(", y: ")
            + (y == config->fields.constEnd() ? none : y->join(QStringLiteral(", ")));
    }
    case NotebookBlockKind::singleValue: {
        const std::optional<SingleValueBlockConfig> config = block.singleValueConfig();
        if (!config)
            return unconfigured;
        return QStringLiteral("column: ") + config->column.value_or(none) + QStringLiteral(", aggregation: ")
            + rawValue(config->aggregation) + QStringLiteral(", table: ") + config->tableName;
    }
    case NotebookBlockKind::query: {
        const std::optional<QueryBlockConfig> config = block.queryConfig();
        if (!config)
            return unconfigured;
        return QStringLiteral("query: ") + cutText(config->queryText, contentLength);
    }
    }
    // Reached only for a kind value outside the cases above, since each case returns by itself.
    return unconfigured;
}

QString notebookBlockSummaryLine(qsizetype index, const NotebookBlock &block)
{
    // The index counts from 0 and the text from 1, so index 0 gives "  1. id: ...".
    return blockLine(QStringLiteral("  %1. ").arg(index + 1), block, 80);
}

QString listNotebookBlocksText(const QList<std::shared_ptr<NotebookBlock>> &blocks)
{
    if (blocks.isEmpty())
        return QStringLiteral("No blocks in this notebook yet.");
    QStringList lines;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        lines.append(notebookBlockSummaryLine(i, *blocks.at(i)));
    return QStringLiteral("Notebook blocks (%1):\n").arg(blocks.size()) + lines.join(QLatin1Char('\n'));
}

QString formatBlockSummaryLine(const NotebookBlock &block)
{
    // Content is kept shorter here than in the listing, 60 characters against 80, because these
    // lines go into the system prompt.
    return blockLine(QStringLiteral("  - "), block, 60);
}

bool isSmallTalk(const QList<BedrockGLMChatMessage> &messages)
{
    static const QStringList phrases{QStringLiteral("hi"),     QStringLiteral("hello"),     QStringLiteral("hey"),
                                     QStringLiteral("thanks"), QStringLiteral("thank you"), QStringLiteral("ok"),
                                     QStringLiteral("okay")};
    QString candidate;
    // Runs through the whole conversation, so candidate ends up as the last user message, and a
    // tool message or tool call anywhere rules small talk out.
    for (const BedrockGLMChatMessage &message : messages) {
        if (message.role == BedrockGLMChatMessage::Role::tool || (message.toolCalls && !message.toolCalls->isEmpty()))
            return false;
        if (message.role == BedrockGLMChatMessage::Role::user)
            candidate = message.content.value_or(QString()).trimmed().toLower();
    }
    // The whole message has to match: " Thanks " does after trimming and lowering, "thanks a lot"
    // does not. With no user message the candidate is empty and matches nothing.
    return phrases.contains(candidate);
}

QString tidyQueryForBlock(const QString &query, const QString &databaseType, QueryFormatters &formatters)
{
    const QString trimmed = query.trimmed();
    // Blank input comes back untouched, with its white space, and never reaches a formatter.
    if (trimmed.isEmpty())
        return query;
    // Convex queries are JavaScript, so they leave here before an SQL dialect is chosen.
    if (databaseType == rawValue(DatabaseType::convex))
        return formatters.javaScript().format(trimmed, 2, false, 2).trimmed();
    // Stays in force for each database type not named below; Supabase shares the PostgreSQL
    // dialect.
    SQLFormatter::Dialect dialect = SQLFormatter::Dialect::sqlite;
    if (databaseType == rawValue(DatabaseType::postgres) || databaseType == rawValue(DatabaseType::supabase))
        dialect = SQLFormatter::Dialect::postgresql;
    else if (databaseType == rawValue(DatabaseType::mysql))
        dialect = SQLFormatter::Dialect::mysql;
    return formatters.sql().format(trimmed, dialect, 2, false, SQLFormatter::CaseOption::upper,
                                   SQLFormatter::CaseOption::upper, SQLFormatter::CaseOption::upper, 1);
}

QString formatConnectionLine(const Connection &connection, const QMap<QString, QStringList> &convexDeployments)
{
    QString database = connection.defaultDatabase().value_or(QStringLiteral("default"));
    // For Convex the first known deployment replaces the default database name. When none is
    // listed under the connection's keychain id, the name chosen above stays.
    if (connection.databaseType() == DatabaseType::convex) {
        const QStringList deployments = convexDeployments.value(connection.keychainId());
        if (!deployments.isEmpty())
            database = deployments.first();
    }
    return QStringLiteral("- ") + connection.name() + QStringLiteral(": connection_keychain_id: ") + connection.keychainId()
        + QStringLiteral(", connection_name: ") + connection.name() + QStringLiteral(", database_type: ")
        + rawValue(connection.databaseType()) + QStringLiteral(", database_name: ") + database;
}

QString formatAvailableConnections(const QList<std::shared_ptr<Connection>> &connections,
                                   const QMap<QString, QStringList> &convexDeployments)
{
    // Takes the place of the list, so the section is not left empty and the model is told what to
    // ask for.
    if (connections.isEmpty())
        return QStringLiteral("No connections selected. Ask the user to select a connection using the picker below the chat "
                              "input.");
    QStringList lines;
    for (const std::shared_ptr<Connection> &connection : connections)
        lines.append(formatConnectionLine(*connection, convexDeployments));
    return lines.join(QLatin1Char('\n'));
}

QString buildAgentSystemPrompt(const QList<std::shared_ptr<Connection>> &connections,
                               const QList<std::shared_ptr<NotebookBlock>> &blocks,
                               const std::optional<QString> &conversationSummary,
                               const QMap<QString, QStringList> &convexDeployments)
{
    QString text = notebookPrompt() + QStringLiteral("\n\n");
    // No line feed follows the closing tag because the next section brings its own. A missing and
    // an empty summary are both left out.
    if (conversationSummary && !conversationSummary->isEmpty())
        text += QStringLiteral("<conversation_summary>\n") + *conversationSummary + QStringLiteral("\n</conversation_summary>");
    text += QStringLiteral("\n<available_connections>\n") + formatAvailableConnections(connections, convexDeployments)
        + QStringLiteral("\n</available_connections>\n\n<existing_notebook_blocks>\n");
    QStringList lines;
    for (const std::shared_ptr<NotebookBlock> &block : blocks)
        lines.append(formatBlockSummaryLine(*block));
    // The section is written even without blocks, so the model reads that the notebook is empty.
    text += lines.isEmpty() ? QStringLiteral("No blocks in this notebook yet.") : lines.join(QLatin1Char('\n'));
    text += QStringLiteral("\n</existing_notebook_blocks>\n");
    return text + convexQueryGuidance(connections);
}

QString writeAccessText(bool writesCanBeApproved, AgentWriteApprovalMode mode)
{
    // Comes before the mode: when writes cannot be approved, even autoApprove gives the read-only
    // text. These sentences only inform the model; nothing is enforced here, so they have to agree
    // with the code that decides on approval.
    if (!writesCanBeApproved)
        return QStringLiteral("Data modification is disabled \u2014 you can only read data.");
    if (mode == AgentWriteApprovalMode::autoApprove)
        return QStringLiteral(
            "`run_write_query` is available. Only strictly routine single statements run automatically \u2014 an "
            "INSERT, or an UPDATE/DELETE with a WHERE clause, containing no other keywords. Everything else (schema "
            "changes, CTEs, unbounded mutations, multiple statements) is shown to the user for approval first.");
    return QStringLiteral("`run_write_query` is available. Every statement you send through it is shown to the user "
                          "for approval before it runs.");
}

namespace {

QString currentTableText(const std::optional<TableAgentContext> &context)
{
    if (!context)
        return QStringLiteral("No table is currently open. Ask the user what they'd like to explore, or use "
                              "`list_tables` to discover the data.");
    QStringList lines{QStringLiteral("table_name: ") + context->tableName};
    // Treats an absent and an empty value alike, so no key appears without a value. With a schema
    // "sales" and no filter, the text has "schema_name: sales" and no active_filter line.
    const auto addWhenGiven = [&lines](const char *key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            lines.append(QLatin1String(key) + *value);
    };
    addWhenGiven("schema_name: ", context->schemaName);
    addWhenGiven("database_name: ", context->databaseName);
    addWhenGiven("active_filter: ", context->filterDescription);
    if (!context->columnLines.isEmpty()) {
        lines.append(QStringLiteral("columns:"));
        // Indented, so the column lines read as belonging to "columns:" and not as further keys.
        for (const QString &column : context->columnLines)
            lines.append(QStringLiteral("  ") + column);
    }
    return lines.join(QLatin1Char('\n'));
}

QString namedListSection(const QString &tag, const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines.append(QStringLiteral("- ") + name);
    // The tag is filled in before the names are joined on, so a table name that contains "%1" is
    // left as it is.
    return QStringLiteral("\n<%1>\n").arg(tag) + lines.join(QLatin1Char('\n')) + QStringLiteral("\n</%1>").arg(tag);
}

} // namespace

QString buildAgentContext(const QList<std::shared_ptr<Connection>> &connections,
                          const std::optional<TableAgentContext> &context,
                          const std::optional<QString> &conversationSummary, bool writesCanBeApproved,
                          AgentWriteApprovalMode mode, const QMap<QString, QStringList> &convexDeployments)
{
    QString text = tablePrompt();
    if (conversationSummary && !conversationSummary->isEmpty())
        text += QStringLiteral("<conversation_summary>\n") + *conversationSummary + QStringLiteral("\n</conversation_summary>\n");
    // Written even when no table is open; the section then tells the model to ask or to use
    // `list_tables`.
    text += QStringLiteral("<current_table>\n") + currentTableText(context) + QStringLiteral("\n</current_table>\n");
    // Unlike the current table, these lists are left out entirely when empty, so there is no empty
    // tag to read as "there are no tables".
    if (context && !context->knownTables.isEmpty())
        text += namedListSection(QStringLiteral("known_tables"), context->knownTables);
    if (context && !context->knownDatabases.isEmpty())
        text += namedListSection(QStringLiteral("known_databases"), context->knownDatabases);
    text += QStringLiteral("\n<write_access>\n") + writeAccessText(writesCanBeApproved, mode)
        + QStringLiteral("\n</write_access>\n\n<available_connections>\n")
        + formatAvailableConnections(connections, convexDeployments) + QStringLiteral("\n</available_connections>\n");
    return text + convexQueryGuidance(connections);
}

QString scrubbedErrorText(QString text, const QStringList &secrets)
{
    const QString mask = QStringLiteral("***");
    // Longer secrets first, so that a URI holding the password goes as a whole.
    QStringList ordered = secrets;
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // If a password were masked before the URI that contains it, the URI would no longer match and
    // its other parts would stay in the text. Empty entries are skipped because replacing an empty
    // string would insert the mask throughout the text.
    for (const QString &secret : ordered)
        if (!secret.isEmpty())
            text.replace(secret, mask);
    // Covers credentials in URIs that are not among the secrets: what stands between "://" and "@"
    // becomes the mask, while the scheme and the host stay readable for the error message.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@\\s]+@"));
    text.replace(userInfo, QStringLiteral("\\1***@"));
    return text;
}

QString notebookPrompt()
{
    // The lambda runs on the first call only; later calls return the finished text with both lists
    // already filled in.
    static const QString prompt = [] {
        QString text = resourceText(QStringLiteral(":/agent/notebook-prompt.txt"));
        text.replace(QStringLiteral("{{chart_types}}"), generatedList(allCases<ChartType>()));
        text.replace(QStringLiteral("{{aggregation_functions}}"), generatedList(allCases<AggregationFunction>()));
        // The resource ends with the file's line feed; the prompt does not.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text;
    }();
    return prompt;
}

QString tablePrompt()
{
    // Used as the file holds it, with no line feed taken off: buildAgentContext adds its first
    // section directly after it, while the notebook prompt gets its blank line from
    // buildAgentSystemPrompt.
    static const QString prompt = resourceText(QStringLiteral(":/agent/table-prompt.txt"));
    return prompt;
}

} // namespace agent_text
