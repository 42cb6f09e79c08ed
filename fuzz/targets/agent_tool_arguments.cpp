// The arguments a model sends with a tool call, handed to the agent's tools as the model clients
// read them. The first input line names the tool (a number picks one of the known tools), the
// rest is the arguments' JSON. Whatever they hold, the tool answers with a text (its error text
// for bad arguments) and never throws out of the round; the tools' database work goes to an
// in-process driver.
#include "FuzzSupport.h"

#include "model/CodingError.h"
#include "model/Connection.h"
#include "model/ai/JSONValue.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/QueryBlockConfig.h"
#include "platform/KeychainHelper.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseDriverBox.h"
#include "services/agent/BedrockAgentEngine.h"
#include "services/formatters/QueryFormatters.h"
#include "support/FakeDriver.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

// Outside any namespace: the resource initialiser is declared where it is called.
static void loadFormatterScripts()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

const char *const toolNames[] = {
    "list_tables",        "list_databases",       "get_table_schema",          "run_query",
    "run_write_query",    "open_query_tab",       "create_chart_block",        "update_chart_block",
    "create_single_value_block", "update_single_value_block", "create_text_block", "update_text_block",
    "create_query_block", "update_query_block",   "set_notebook_info",         "list_notebook_blocks",
    "arrange_dashboard",  "get_convex_query_guide",
};

// The arguments as the model clients hand them on: an object, or nothing for anything else.
QVariantMap argumentsOf(const QByteArray &text)
{
    const auto parsed = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!parsed.is_object())
        return {};
    try {
        return JSONValue::toAny(JSONValue::objectFromJson(parsed));
    } catch (const DecodingError &) {
        return {};
    }
}

QCoro::Task<void> runTool(BedrockAgentEngine &engine, QString name, QVariantMap input, AgentConnections connections,
                          AgentBlocks blocks, QString *answer, bool *done)
{
    try {
        *answer = co_await engine.executeAgentTool(name, std::move(input), std::move(connections), std::move(blocks),
                                                   std::make_shared<AgentStop>());
    } catch (const std::exception &error) {
        fuzzCheckFailed("the tool answers with a text", __FILE__, __LINE__, name + QStringLiteral(": ") + error.what());
    }
    *done = true;
}

std::shared_ptr<Connection> connection(DatabaseType type, const QString &keychainId)
{
    auto made = std::make_shared<Connection>(type, std::nullopt, keychainId, ConnectionColor::blue, std::nullopt,
                                             QStringLiteral("shop"));
    made->setKeychainId(keychainId);
    return made;
}

struct Fixture {
    Fixture()
    {
        analytics.setUserDefaults(nullptr);
        control->collections = {{QStringLiteral("orders"), QStringLiteral("orders"), QStringLiteral("table")}};
        // Blocks with ids the dictionary knows, so update tools can find them.
        const NotebookBlockKind kinds[] = {NotebookBlockKind::chart, NotebookBlockKind::query, NotebookBlockKind::text,
                                           NotebookBlockKind::singleValue};
        for (int i = 0; i < 4; ++i) {
            StoreRecord record = NotebookBlock(QUuid::createUuid(), kinds[i], i).toStoreRecord();
            record[QStringLiteral("id")] = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964F%1").arg(i));
            std::shared_ptr<NotebookBlock> block = NotebookBlock::fromStoreRecord(record);
            if (kinds[i] == NotebookBlockKind::query)
                block->setQueryConfig({QStringLiteral("k1"), QStringLiteral("k1"), QStringLiteral("postgres"),
                                       QStringLiteral("shop"), QStringLiteral("public"), QStringLiteral("SELECT 1"),
                                       QStringLiteral("out"), 500});
            blocks.append(block);
        }
        engine.setWriteApprovalHandler([](WriteApprovalRequest, std::shared_ptr<AgentStop>) -> QCoro::Task<bool> {
            co_return false;
        });
        engine.setOnOpenQueryTab([](const QString &, const std::optional<QString> &, const std::optional<QString> &) {
            return std::optional<QString>();
        });
    }

    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    std::shared_ptr<DatabaseDriverBox> box = std::make_shared<DatabaseDriverBox>(std::make_unique<FakeDriver>(control));
    KeychainHelper keychain{std::make_shared<InMemoryKeychainBackend>()};
    AnalyticsService analytics;
    QueryFormatters formatters;
    BedrockAgentEngine engine{nullptr, &analytics, &keychain, &formatters,
                               AgentDriverAccess{[this](std::shared_ptr<Connection>, QString) -> QCoro::Task<AgentDriverLease> {
                                                     co_return AgentDriverLease{box, {}};
                                                 },
                                                 [] {}}};
    AgentConnections connections{connection(DatabaseType::postgres, QStringLiteral("k1")),
                                 connection(DatabaseType::mongodb, QStringLiteral("m1"))};
    AgentBlocks blocks;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_agent_tool_arguments";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    loadFormatterScripts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture fixture;
    const QByteArray input = fuzzBytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    QString name = QString::fromUtf8(input.left(lineEnd < 0 ? input.size() : lineEnd)).trimmed();
    bool isNumber = false;
    const uint pick = name.toUInt(&isNumber);
    if (isNumber)
        name = QString::fromLatin1(toolNames[pick % std::size(toolNames)]);
    const QVariantMap arguments = argumentsOf(lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1));

    QString answer;
    bool done = false;
    runTool(fixture.engine, name, arguments, fixture.connections, fixture.blocks, &answer, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FUZZ_CHECK(!answer.isEmpty(), name);
    // Nothing of this input is held into the next: libFuzzer runs an input that ends holding more
    // memory than it started with a second time, with a leak check. The awaited futures' watchers
    // are deleted later, from the event loop; the driver logs every call and the analytics keep
    // every event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fixture.analytics.clearEvents();
    fixture.control->clearLog();
    {
        std::lock_guard lock(fixture.control->mutex);
        fixture.control->readOnlyLimits.clear();
    }
    fixture.engine.clearPendingChanges();
    return 0;
}
