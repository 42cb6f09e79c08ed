/*
 * Keeps one table that ties an agent tool's definition to the function that runs it, the place it
 * is offered and the words its calls are shown with. rows() builds the table on first use and
 * never changes it, so row() can index it by name and hand out pointers into it. A call goes from
 * its name to a row, and from the row's run function to the database or notebook handlers passed
 * in; the table keeps no state of a turn. Labels come from the model's JSON arguments, so those
 * that read one have something to show when it is missing or mistyped.
 */
#include "services/agent/AgentToolRoster.h"

#include "model/notebook/NotebookBlockTools.h"
#include "services/agent/AgentDatabaseTools.h"
#include "services/agent/AgentNotebookTools.h"
#include "services/agent/AgentTexts.h"
#include "services/agent/AgentToolCallDisplay.h"
#include "services/agent/AgentToolDefinitions.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using Call = agent_tool::Call;
using Definition = const BedrockGLMToolDefinition &;
using Offer = AgentToolOffer;

// Turns a text that is already there into a task, so that handlers answering at once fit the same
// run signature as those that await a database. The text is taken by value, so the coroutine owns
// it for as long as the task lives.
QCoro::Task<QString> answered(QString text)
{
    co_return text;
}

// None when the key is missing or holds another type: a missing key reads as an undefined value,
// which is no string either. An empty string counts as given, so callers that want words in its
// place must check for it themselves.
std::optional<QString> stringArgument(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The call's "title" after the prefix, or the fallback without one.
QString titled(const QJsonObject &arguments, const char *prefix, const char *fallback)
{
    // With the prefix "Setting title: " and the title "Sales" this gives "Setting title: Sales".
    // The block creations pass an empty prefix, so their label is the bare title.
    if (const auto title = stringArgument(arguments, QStringLiteral("title")))
        return QString::fromUtf8(prefix) + *title;
    return QString::fromUtf8(fallback);
}

// The statement on one line, or the fallback for none.
QString statement(const QJsonObject &arguments, const char *fallback)
{
    // A missing query goes through the preview as an empty text, so one check of the preview
    // covers both a call without a statement and a statement that leaves nothing to show.
    const QString preview = queryPreview(stringArgument(arguments, QStringLiteral("query")).value_or(QString()));
    return preview.isEmpty() ? QString::fromUtf8(fallback) : preview;
}

// The rows refer to these two groups by address, and group() finds them by key. All tools that
// share a heading must therefore point at the same object; a second group with equal texts would
// not be found by group().
const AgentToolGroup creatingBlocks{"create_block", "chart.bar", "Building visualizations"};
const AgentToolGroup updatingBlocks{"update_block", "pencil", "Updating block"};

} // namespace

namespace agent_tool_roster {

// The functions in a row are lambdas without captures, since the row's fields are plain function
// pointers. Whatever a run needs has to come in through the handlers or the call, and whatever a
// label needs through the arguments.
const QList<AgentToolRow> &rows()
{
    using Arguments = const QJsonObject &;
    using Kind = NotebookBlockKind;
    // The fields follow the order of AgentToolRow: definition, run, offer, label, symbol, status
    // phrase, group. Creating and updating a block of one kind go to the same handler method, told
    // apart by its last argument: false creates, true updates. Those rows give no status phrase
    // and name a group instead. A handler that returns a task gets the call moved into it, while
    // one that returns its text at once is wrapped in answered().
    static const QList<AgentToolRow> table{
        {agent_tools::listTablesTool, [](AgentToolHandlers &h, Call call) { return h.database.listTables(std::move(call)); },
         Offer::everywhere,
         [](Arguments a) -> QString {
             // With schema_name "sales" the label reads "Listing tables in sales"; without a text
             // there it speaks of all tables.
             if (const auto schema = stringArgument(a, QStringLiteral("schema_name")))
                 return QStringLiteral("Listing tables in ") + *schema;
             return QStringLiteral("Listing all tables");
         },
         "tablecells", "Exploring database"},
        {agent_tools::listDatabasesTool,
         [](AgentToolHandlers &h, Call call) { return h.database.listDatabases(std::move(call)); }, Offer::everywhere,
         [](Arguments) -> QString { return QStringLiteral("Listing databases"); }, "cylinder.split.1x2", "Listing databases"},
        {agent_tools::getTableSchemaTool,
         [](AgentToolHandlers &h, Call call) { return h.database.getTableSchema(std::move(call)); }, Offer::everywhere,
         [](Arguments a) -> QString {
             // With table_name "orders" the label reads "Reading orders schema".
             if (const auto table = stringArgument(a, QStringLiteral("table_name")))
                 return QStringLiteral("Reading ") + *table + QStringLiteral(" schema");
             return QStringLiteral("Reading table schema");
         },
         "square.stack.3d.up", "Reading schema"},
        {agent_tools::runQueryTool, [](AgentToolHandlers &h, Call call) { return h.database.runQuery(std::move(call)); },
         Offer::everywhere, [](Arguments a) -> QString { return statement(a, "Running query"); },
         "rectangle.and.text.magnifyingglass", "Querying data"},
        {agent_tools::runWriteQueryTool,
         [](AgentToolHandlers &h, Call call) { return h.database.runWriteQuery(std::move(call)); },
         Offer::tableWhileWritesApprovable, [](Arguments a) -> QString { return statement(a, "Modifying data"); },
         "pencil.and.list.clipboard", "Modifying data"},
        {agent_tools::openQueryTabTool, [](AgentToolHandlers &h, Call call) { return answered(h.database.openQueryTab(call)); },
         Offer::tableWhileQueryTabsOpen, [](Arguments) -> QString { return QStringLiteral("Opening results in a query tab"); },
         "rectangle.badge.plus", "Opening results"},
        {agent_tools::setNotebookInfoTool,
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.setNotebookInfo(call)); }, Offer::notebook,
         [](Arguments a) -> QString { return titled(a, "Setting title: ", "Setting notebook info"); }, "text.document",
         "Setting up notebook"},
        {agent_tools::listNotebookBlocksTool,
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.listNotebookBlocks(call)); }, Offer::notebook,
         [](Arguments) -> QString { return QStringLiteral("Listing existing blocks"); }, "list.bullet", "Reading notebook"},
        {agent_tools::arrangeDashboardTool,
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.arrangeDashboard(call)); }, Offer::notebook,
         [](Arguments a) -> QString {
             // The arguments are the model's and may hold anything under "blocks". A list of three
             // entries gives "Arranging 3 blocks"; a missing member or one that is no list counts
             // as 0.
             const QJsonValue blocks = a.value(QStringLiteral("blocks"));
             return QStringLiteral("Arranging %1 blocks").arg(blocks.isArray() ? blocks.toArray().size() : 0);
         },
         "rectangle.3.group", "Arranging dashboard"},
        {[]() -> Definition { return notebook_block_tools::createToolDefinition(Kind::chart); },
         [](AgentToolHandlers &h, Call call) { return h.notebook.createChartBlock(std::move(call), false); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "", "Chart"); }, "chart.bar", nullptr, &creatingBlocks},
        {[]() -> Definition { return notebook_block_tools::createToolDefinition(Kind::text); },
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.createTextBlock(call, false)); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "", "Text block"); }, "text.append", nullptr,
         &creatingBlocks},
        {[]() -> Definition { return notebook_block_tools::createToolDefinition(Kind::singleValue); },
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.createSingleValueBlock(call, false)); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "", "Single Value"); }, "numbers.rectangle", nullptr,
         &creatingBlocks},
        {[]() -> Definition { return notebook_block_tools::createToolDefinition(Kind::query); },
         [](AgentToolHandlers &h, Call call) { return h.notebook.createQueryBlock(std::move(call), false); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "", "Query block"); }, "terminal", nullptr,
         &creatingBlocks},
        {[]() -> Definition { return notebook_block_tools::updateToolDefinition(Kind::chart); },
         [](AgentToolHandlers &h, Call call) { return h.notebook.createChartBlock(std::move(call), true); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "Updating: ", "Updating chart"); }, "chart.bar", nullptr,
         &updatingBlocks},
        {[]() -> Definition { return notebook_block_tools::updateToolDefinition(Kind::text); },
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.createTextBlock(call, true)); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "Updating: ", "Updating text block"); }, "text.append",
         nullptr, &updatingBlocks},
        {[]() -> Definition { return notebook_block_tools::updateToolDefinition(Kind::singleValue); },
         [](AgentToolHandlers &h, Call call) { return answered(h.notebook.createSingleValueBlock(call, true)); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "Updating: ", "Updating metric"); }, "numbers.rectangle",
         nullptr, &updatingBlocks},
        {[]() -> Definition { return notebook_block_tools::updateToolDefinition(Kind::query); },
         [](AgentToolHandlers &h, Call call) { return h.notebook.createQueryBlock(std::move(call), true); },
         Offer::notebook, [](Arguments a) -> QString { return titled(a, "Updating: ", "Updating query"); }, "terminal", nullptr,
         &updatingBlocks},
        {agent_tools::convexQueryGuideTool, [](AgentToolHandlers &, Call) { return answered(agent_text::convexQueryGuide()); },
         Offer::withConvexConnection, nullptr, nullptr, nullptr},
    };
    return table;
}

// Looks the name up in an index made from the definitions themselves, so a tool's name is written
// down in one place and cannot drift from the one the model is given. The comparison is
// case-sensitive.
const AgentToolRow *row(const QString &name)
{
    // The index is filled once, on the first lookup, and that calls the definition function of
    // each row. It stores addresses of elements in the static list behind rows(), which stay valid
    // because that list is constant and lives as long as the process. Names have to differ: a
    // later row with the same name would replace the earlier one here.
    static const QHash<QString, const AgentToolRow *> byName = [] {
        QHash<QString, const AgentToolRow *> names;
        for (const AgentToolRow &tool : rows())
            names.insert(tool.definition().name, &tool);
        return names;
    }();
    // The null default is what tells a caller that the name, which may come from the model,
    // belongs to no tool.
    return byName.value(name, nullptr);
}

// Compares the key with the two shared groups in turn. A new group has to be added to this list as
// well as to its rows, or its key finds nothing.
const AgentToolGroup *group(const QString &key)
{
    for (const AgentToolGroup *shared : {&creatingBlocks, &updatingBlocks})
        if (key == QLatin1String(shared->key))
            return shared;
    return nullptr;
}

} // namespace agent_tool_roster
