// Long use in one process: 10,000 runs of a notebook's query block on the test PostgreSQL server,
// then 1,000 agent turns against a scripted model, each turn reading the server through a tool.
// Prints the resident memory and the server's sessions of this program every 1,000 block runs and
// every 100 turns, and at the end what is left once the notebook and the chat are closed. Targets:
// memory grows less than 20 MB after the first 1,000 block runs (and after the first 100 turns),
// and no session or SSH tunnel is left behind.
// Reads through the test SSH server when its TAVO_TEST_SSH_* variables are set. Needs the servers
// of scripts/test-servers (source their env file). TAVO_SOAK_RUNS and TAVO_SOAK_TURNS override the
// counts.

#include "model/Connection.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "services/ConnectionStore.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/agent/AgentChatController.h"
#include "services/agent/AgentEngineFactory.h"
#include "services/agent/AgentEngine.h"
#include "services/ai/AIClients.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "support/AIModelFakes.h"
#include "support/AwaitTask.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "drivers/postgres/PostgreSQLDriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Outside any namespace: the resource initialiser is declared where it is called.
static void loadSoakResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

QString variable(const char *name)
{
    return environment.value(QString::fromLatin1(name));
}

// Resident memory in megabytes.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The backends of the server that this program's drivers hold open, the asking one left out.
int serverSessions(PostgreSQLDriver &admin)
{
    const QList<QueryResult> results = admin.executeRawQuery(
        QStringLiteral("SELECT count(*)::text AS n FROM pg_stat_activity WHERE application_name = 'Tavo' "
                       "AND pid <> pg_backend_pid()"),
        std::nullopt);
    return results.isEmpty() ? -1 : results.first().value(0, 0)->description().toInt();
}

int countFrom(const char *name, int fallback)
{
    bool ok = false;
    const int value = variable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

void report(const char *part, int runs, double megabytes, int sessions, int tunnels)
{
    std::printf("soak %-11s %6d runs  %7.1f MB resident  %2d server sessions  %d tunnels\n", part, runs, megabytes,
                sessions, tunnels);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    loadSoakResources();
    if (variable("TAVO_TEST_PG_HOST").isEmpty()) {
        std::fprintf(stderr, "soak: TAVO_TEST_PG_* is not set; start scripts/test-servers and source its env file\n");
        return 2;
    }
    const int runs = countFrom("TAVO_SOAK_RUNS", 10000);
    const int turns = countFrom("TAVO_SOAK_TURNS", 1000);
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QString address = QStringLiteral("postgresql://%1@%2:%3/%4")
                                .arg(encoded(variable("TAVO_TEST_PG_USER")), variable("TAVO_TEST_PG_HOST"),
                                     variable("TAVO_TEST_PG_PORT"), encoded(variable("TAVO_TEST_PG_DATABASE")));
    PostgreSQLDriver admin;
    admin.connect(QStringLiteral("postgres://%1:%2@%3:%4/%5")
                      .arg(encoded(variable("TAVO_TEST_PG_USER")), encoded(variable("TAVO_TEST_PG_PASSWORD")),
                           variable("TAVO_TEST_PG_HOST"), variable("TAVO_TEST_PG_PORT"),
                           encoded(variable("TAVO_TEST_PG_DATABASE"))));
    const QString schema = QStringLiteral("soak_%1").arg(QCoreApplication::applicationPid());
    admin.executeRawQuery(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.items AS "
                                         "SELECT g AS id, 'item ' || g AS name, g % 7 AS n FROM generate_series(1, 200) g")
                              .arg(schema),
                          std::nullopt);

    TestApplicationEnvironment app;
    auto record = std::make_shared<Connection>(DatabaseType::postgres, address, QStringLiteral("soak"), ConnectionColor::blue);
    record->setPassword(app.keychain, variable("TAVO_TEST_PG_PASSWORD"));
    const bool tunnelled = !variable("TAVO_TEST_SSH_HOST").isEmpty();
    QTemporaryDir scratch;
    if (tunnelled) {
        qputenv("TMPDIR", scratch.path().toUtf8());
        qunsetenv("SSH_AUTH_SOCK");
        app.tunnels.setSshExecutable(TestServers::writeSshWrapper(scratch.path()));
        record->setSshEnabled(true);
        record->setSshHost(variable("TAVO_TEST_SSH_HOST"));
        record->setSshPort(variable("TAVO_TEST_SSH_PORT"));
        record->setSshUsername(variable("TAVO_TEST_SSH_USER"));
        record->setSshAuthMethodRawValue(QStringLiteral("privateKey"));
        record->setSshPrivateKeyPath(variable("TAVO_TEST_SSH_KEY"));
        app.keychain.set(variable("TAVO_TEST_SSH_KEY_PASSPHRASE"), record->sshKeyPassphraseAccount());
    }
    ConnectionStore(*app.store).save(*record);
    const int sessionsBefore = serverSessions(admin);
    std::printf("soak: %d query-block runs and %d agent turns, %s\n", runs, turns,
                tunnelled ? "through the test SSH server" : "straight to the server");

    // The notebook: one query block, run as its Run button runs it.
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    NotebookBlock stored(notebook->id(), NotebookBlockKind::query, 0);
    stored.setQueryConfig({record->keychainId(), record->name(), rawValue(DatabaseType::postgres),
                           record->defaultDatabase().value_or(QString()), schema,
                           QStringLiteral("SELECT id, name, n FROM items WHERE n < 5 ORDER BY id"), QStringLiteral("items"), 500});
    NotebookStore(*app.store).save(stored);
    double notebookBaseline = 0;
    int failures = 0;
    {
        NotebookDocument document(notebook->id(), app.environment);
        document.load();
        NotebookBlockModels models(document);
        QueryBlockViewModel *block = models.queryViewModel(document.blocks().first());
        awaitTask(block->refresh());
        for (int run = 1; run <= runs; ++run) {
            awaitTask(block->executeQuery());
            failures += block->queryError().has_value() || !block->queryResult() || block->queryResult()->rowCount() == 0;
            if (run % 1000 == 0) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const double megabytes = residentMegabytes();
                if (run == 1000)
                    notebookBaseline = megabytes;
                report("notebook", run, megabytes, serverSessions(admin), app.tunnels.tunnelCount());
            }
        }
    }
    const double notebookEnd = residentMegabytes();

    // The agent: a table chat whose every turn calls run_query and then answers; a new chat every
    // eight turns, as the conversation would otherwise be summarised.
    FakeAWS aws;
    const AIConfiguration configuration = aws.configuration();
    AIClients clients{[&configuration] { return configuration; }};
    app.environment.aiClients = &clients;
    double agentBaseline = 0;
    {
        AgentChatScope scope;
        scope.scopeId = QUuid::createUuid();
        scope.modelContainer = app.store.get();
        scope.ai = &clients;
        scope.tableContextProvider = [] {
            TableAgentContext context;
            context.tableName = QStringLiteral("items");
            return std::optional(context);
        };
        AgentChatController chat(scope, [&app] { return makeAgentEngine(app.environment); });
        chat.loadChats();
        chat.setSelectedConnections({record});
        const nlohmann::json input = {{"query", "SELECT count(*) AS n FROM items"}, {"schema_name", schema.toStdString()}};
        for (int turn = 1; turn <= turns; ++turn) {
            if (turn % 8 == 1)
                chat.startNewChat();
            aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockToolRoundStreamBody(
                QStringLiteral("Counting"), QStringLiteral("sig"), QStringLiteral("q%1").arg(turn),
                QStringLiteral("run_query"), {QString::fromStdString(input.dump())})));
            aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({QStringLiteral("There are 200.")})));
            chat.sendMessage(QStringLiteral("How many items? (%1)").arg(turn));
            waitUntil([&chat] { return !chat.isStreaming() && !chat.hasStreamingTask(); }, 60000);
            failures += chat.error().has_value();
            aws.server().clearRequests();
            if (turn % 100 == 0) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const double megabytes = residentMegabytes();
                if (turn == 100)
                    agentBaseline = megabytes;
                report("agent", turn, megabytes, serverSessions(admin), app.tunnels.tunnelCount());
            }
        }
    }
    const double agentEnd = residentMegabytes();
    waitUntil([&] { return app.tunnels.tunnelCount() == 0 && serverSessions(admin) <= sessionsBefore; }, 10000);
    const int sessionsLeft = serverSessions(admin) - sessionsBefore;
    const int tunnelsLeft = app.tunnels.tunnelCount();
    admin.executeRawQuery(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema), std::nullopt);

    std::printf("soak: notebook grew %.1f MB after its first 1,000 runs, agent %.1f MB after its first 100 turns "
                "(target: under 20 MB each); %d sessions and %d tunnels left (target: 0); %d failed runs\n",
                notebookEnd - notebookBaseline, agentEnd - agentBaseline, sessionsLeft, tunnelsLeft, failures);
    return failures == 0 && sessionsLeft == 0 && tunnelsLeft == 0 ? 0 : 1;
}
