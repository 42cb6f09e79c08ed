/*
 * Runs MongoDB command texts through a query block's view model against a test server seeded with
 * three documents. The fixture gives the block host a driver from the real factory, so an accepted
 * text passes the block's check, the driver and the server before its result is read from the
 * model. One test compares the rows and columns of reading texts. The other expects an error, no
 * result, no recorded command and unchanged data.
 */
#include "services/notebook/QueryBlockViewModel.h"

#include "services/notebook/FakeBlockHost.h"

#include "drivers/DatabaseDriverFactory.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/mongodb/MongoWireTestServer.h"

#include <gtest/gtest.h>

// A query block on MongoDB runs one find or one aggregation; a command that writes, or a pipeline
// with a stage that writes, is refused before anything reaches the server.
namespace {

class QueryBlockMongoTest : public ::testing::Test {
protected:
    QueryBlockMongoTest()
    {
        // Two people are in team core and one in kernel; the expected row counts below rest on
        // this split.
        server.insertJSON("shop", "people", R"({"_id": 1, "name": "Ada", "team": "core"})");
        server.insertJSON("shop", "people", R"({"_id": 2, "name": "Linus", "team": "kernel"})");
        server.insertJSON("shop", "people", R"({"_id": 3, "name": "Grace", "team": "core"})");
        connection = host.addConnection(DatabaseType::mongodb, "docs", QStringLiteral("shop"), server.uri("shop"));
        // The fake host still gets a real driver, chosen by the connection's database type, so
        // commands travel to the server member.
        host.makeDriver = [](const Connection &on) { return DatabaseDriverFactory::makeDriver(on.databaseType()); };
    }

    // What a run left on its model, copied out because the block and the model end with run(). A
    // rows value of -1 means there was no result at all, which keeps a refusal apart from a read
    // that matched nothing and has 0 rows.
    struct Outcome {
        std::optional<QString> error;
        qint64 rows = -1;
        QStringList columns;
    };
    // Builds a new block and model for the text, so no result, error or cache carries over from
    // the text before it. The refresh is awaited to its end before the model is read.
    Outcome run(const QString &text)
    {
        QueryBlockConfig config;
        config.connectionKeychainId = connection->keychainId();
        config.connectionName = connection->name();
        config.databaseType = rawValue(DatabaseType::mongodb);
        config.databaseName = "shop";
        config.queryText = text;
        config.outputName = "people";
        NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::query, 0);
        block.setQueryConfig(config);
        QueryBlockViewModel model(&block, &host);
        awaitTask(model.refresh());
        return {model.queryError(), model.queryResult() ? model.queryResult()->rowCount() : -1,
                model.queryResult() ? model.queryResult()->columnNames() : QStringList()};
    }

    // Declared before the host and so destroyed after it, which keeps the server up while the host
    // and its sessions are taken down.
    MongoWireTestServer server;
    FakeBlockHost host;
    std::shared_ptr<Connection> connection;
};

TEST_F(QueryBlockMongoTest, FindsAndAggregationsRead)
{
    // In the last case a null _id puts both core members into one group, so two matched documents
    // become one row whose n is 2, with the columns _id and n.
    struct Case {
        QString text;
        qint64 rows;
        QStringList columns; // the documents' fields, as a grid shows them
    } cases[] = {
        {R"({"find": "people"})", 3, {"_id", "name", "team"}},
        {R"({"find": "people", "filter": {"team": "core"}, "limit": 5})", 2, {"_id", "name", "team"}},
        {R"({"aggregate": "people", "pipeline": [{"$match": {"team": "kernel"}}]})", 1, {"_id", "name", "team"}},
        {R"({"aggregate": "people", "pipeline": [{"$match": {"team": "core"}}, {"$group": {"_id": null, "n": {"$sum": 1}}}]})", 1,
         {"_id", "n"}},
    };
    for (const Case &c : cases) {
        const Outcome outcome = run(c.text);
        EXPECT_FALSE(outcome.error) << c.text.toStdString() << ": " << outcome.error.value_or("").toStdString();
        EXPECT_EQ(outcome.rows, c.rows) << c.text.toStdString();
        EXPECT_EQ(outcome.columns, c.columns) << c.text.toStdString();
    }
}

TEST_F(QueryBlockMongoTest, WritingCommandsAndStagesAreRefusedAndChangeNothing)
{
    // The texts fail for different reasons: a writing stage at the top level or nested inside
    // $facet, a command that writes, a find with a write option, a command name that is not the
    // first key, an aggregate without a pipeline, and shell syntax that is not JSON.
    const QString texts[] = {
        R"({"aggregate": "people", "pipeline": [{"$match": {}}, {"$out": "copied"}]})",
        R"({"aggregate": "people", "pipeline": [{"$merge": {"into": "people"}}]})",
        R"({"aggregate": "people", "pipeline": [{"$facet": {"a": [{"$out": "copied"}]}}]})",
        R"({"insert": "people", "documents": [{"_id": 9}]})",
        R"({"delete": "people", "deletes": [{"q": {}, "limit": 0}]})",
        R"({"drop": "people"})",
        R"({"find": "people", "writeConcern": {"w": 1}})",
        R"({"filter": {}, "find": "people"})",
        R"({"aggregate": "people"})",
        R"(db.people.find({}))",
    };
    // Empties the server's record, so a command found after the loop must have come from one of
    // these texts.
    server.clearCommands();
    for (const QString &text : texts) {
        const Outcome outcome = run(text);
        EXPECT_TRUE(outcome.error && !outcome.error->isEmpty()) << text.toStdString() << " was not refused";
        EXPECT_EQ(outcome.rows, -1);
    }
    // The reading commands are looked for as well, since a refused find or aggregate must not be
    // sent either.
    for (const char *name : {"aggregate", "insert", "delete", "drop", "find"})
        EXPECT_TRUE(server.commands(name).empty()) << name << " reached the server";
    // Checks the data apart from the command record: the three seeded documents remain and $out
    // has made no collection.
    EXPECT_EQ(server.documents("shop", "people").size(), 3u);
    EXPECT_FALSE(server.collectionNames("shop").contains("copied"));
}

} // namespace
