#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class AgentDatabaseTools;
class AgentNotebookTools;
class QJsonObject;
struct BedrockGLMToolDefinition;
namespace agent_tool {
struct Call;
}

// Where a tool is offered: on both surfaces, on the notebook panel only, in the table chat only
// while a write can be approved or a query tab opened, or wherever a Convex connection is selected.
enum class AgentToolOffer { everywhere, notebook, tableWhileWritesApprovable, tableWhileQueryTabsOpen, withConvexConnection };

// What a tool's run reaches.
struct AgentToolHandlers {
    AgentDatabaseTools &database;
    AgentNotebookTools &notebook;
};

// Calls grouped under one heading though they are several tools (the block creations, the block
// updates).
struct AgentToolGroup {
    const char *key;
    const char *symbolName;
    const char *statusPhrase;
};

// One tool of the agent with every fact of it: its definition (which holds its name), what runs
// it, where it is offered, and how its calls read in a turn: the label made from the call's
// arguments, its symbol and the status phrase heading its calls.
struct AgentToolRow {
    const BedrockGLMToolDefinition &(*definition)();
    QCoro::Task<QString> (*run)(AgentToolHandlers &handlers, agent_tool::Call call);
    AgentToolOffer offer;
    QString (*label)(const QJsonObject &arguments); // none: the name in capitalized words
    const char *symbolName;                         // none: the generic symbol
    const char *statusPhrase;                       // none: the group's, or the generic one
    const AgentToolGroup *group = nullptr;          // none: the tool heads its own calls
};

namespace agent_tool_roster {

// Every tool of either surface, in the order the surfaces offer them.
const QList<AgentToolRow> &rows();
// The tool of that exact name; none for a name no tool has.
const AgentToolRow *row(const QString &name);
// The shared group of that key; none for any other text.
const AgentToolGroup *group(const QString &key);

} // namespace agent_tool_roster
