#pragma once

#include "model/ai/BedrockGLMChat.h"
#include "services/agent/AgentRoundTypes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class Connection;
class NotebookBlock;
class QueryFormatters;

// Texts the agent engine gives the model besides query results: the Convex guidance and guide,
// the notebook's blocks, the small-talk test and the tidying of a query block's text.
namespace agent_text {

// The Convex section of the system text (starting with a line feed) when a connection is Convex;
// empty otherwise.
QString convexQueryGuidance(const QList<std::shared_ptr<Connection>> &connections);
// The whole Convex query guide, the answer of get_convex_query_guide.
QString convexQueryGuide();

// The summary after "| " of a block line: its kind's configuration, contents cut to
// contentLength characters with "..." after a longer text, "unconfigured" without a readable
// configuration.
QString blockSummaryDetail(const NotebookBlock &block, qsizetype contentLength);
// "  <index + 1>. id: ... | type: ... | title: "..." | <detail>", contents cut at 80 characters.
QString notebookBlockSummaryLine(qsizetype index, const NotebookBlock &block);
// The answer of list_notebook_blocks.
QString listNotebookBlocksText(const QList<std::shared_ptr<NotebookBlock>> &blocks);
// "  - id: ... | type: ... | title: "..." | <detail>" of the system text, contents cut at 60.
QString formatBlockSummaryLine(const NotebookBlock &block);

// A conversation of greetings or thanks only: no tool was used and the last user message,
// trimmed and lower-cased, is one of the small-talk phrases.
bool isSmallTalk(const QList<BedrockGLMChatMessage> &messages);

// A query block's text as it is stored: trimmed and formatted for its database type (JavaScript
// for Convex, SQL otherwise); a blank query unchanged.
QString tidyQueryForBlock(const QString &query, const QString &databaseType, QueryFormatters &formatters);

// Connection lines of the system text: "- name: connection_keychain_id: ..., ..., database_name: ...".
// A Convex connection names the first deployment listed for it, when any was.
QString formatConnectionLine(const Connection &connection, const QMap<QString, QStringList> &convexDeployments);
QString formatAvailableConnections(const QList<std::shared_ptr<Connection>> &connections,
                                   const QMap<QString, QStringList> &convexDeployments);

// The notebook panel's system text: its prompt, then the summary, connections, blocks and the
// Convex guidance.
QString buildAgentSystemPrompt(const QList<std::shared_ptr<Connection>> &connections,
                               const QList<std::shared_ptr<NotebookBlock>> &blocks,
                               const std::optional<QString> &conversationSummary,
                               const QMap<QString, QStringList> &convexDeployments);

// The write_access section's text: disabled without an approval handler, else what the mode
// lets through without asking.
QString writeAccessText(bool writesCanBeApproved, AgentWriteApprovalMode mode);
// The table chat's system text: its prompt, then the summary, the open table (or the text for
// none), the tables and databases known so far, the write access, the connections and the Convex
// guidance.
QString buildAgentContext(const QList<std::shared_ptr<Connection>> &connections,
                          const std::optional<TableAgentContext> &context,
                          const std::optional<QString> &conversationSummary, bool writesCanBeApproved,
                          AgentWriteApprovalMode mode, const QMap<QString, QStringList> &convexDeployments);

// An error text with every given secret (a connection's URI, password, keys) and the user-info
// part of any URI in it replaced by "***", so a tool result never carries a credential.
QString scrubbedErrorText(QString text, const QStringList &secrets);

// The two surface prompts, read from the application's resources.
QString notebookPrompt();
QString tablePrompt();

} // namespace agent_text
