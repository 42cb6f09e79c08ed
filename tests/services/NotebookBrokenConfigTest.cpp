// A store whose notebook rows hold a configuration that does not read (damaged text, or another
// record's): the notebook opens, the block says it is broken, the other blocks read the server,
// and nothing rewrites the broken row until the block is set up again.
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/ServerInstance.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"

#include "drivers/postgres/PostgreSQLDriver.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "services/ConnectionStore.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "model/Connection.h"

#include <QUuid>

#include <map>

#include <gtest/gtest.h>

namespace {

// One damaged configuration: `broken` picks which of the three block kinds receives the text in
// `configJSON`, and the other two kinds stay working.
struct BrokenCase {
    const char *name;
    NotebookBlockKind broken;
    QString configJSON;
    // googletest finds this by argument-dependent lookup and prints the case name in failure
    // messages; without it the struct would be dumped as raw bytes.
    friend void PrintTo(const BrokenCase &c, std::ostream *out) { *out << c.name; }
};

// The first text ends after a comma, so it does not parse at all. The other three are well-formed
// JSON: one has the keys of a different configuration, one puts the string "many" in `rowLimit`,
// and one has an aggregation name that must be refused.
const BrokenCase brokenCases[] = {
    {"ChartNotJSON", NotebookBlockKind::chart, QStringLiteral("{\"connectionKeychainId\":\"k\",")},
    {"ChartOfAnotherKind", NotebookBlockKind::chart, QStringLiteral("{\"queryText\":\"SELECT 1\",\"outputName\":\"o\"}")},
    {"QueryWithAWrongType", NotebookBlockKind::query,
     QStringLiteral("{\"connectionKeychainId\":\"k\",\"connectionName\":\"c\",\"databaseType\":\"postgres\","
                    "\"databaseName\":\"d\",\"queryText\":\"SELECT 1\",\"outputName\":\"o\",\"rowLimit\":\"many\"}")},
    {"SingleValueWithAnUnknownAggregation", NotebookBlockKind::singleValue,
     QStringLiteral("{\"connectionKeychainId\":\"k\",\"connectionName\":\"c\",\"databaseType\":\"postgres\","
                    "\"databaseName\":\"d\",\"tableName\":\"t\",\"aggregation\":\"avg\",\"filters\":[]}")},
};

// googletest builds a new fixture for each parameter, so each case has its own application
// environment, server schema and notebook, and a row broken in one case cannot reach the next.
class NotebookBrokenConfig : public ::testing::TestWithParam<BrokenCase> {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        // The three-string `arg` fills %1 to %3 in one pass; each later `arg` fills the lowest
        // marker left, so the port becomes %4 and the database %5.
        adminUrl = QStringLiteral("postgres://%1:%2@%3:%4/%5").arg(pg.user, pg.password, pg.host).arg(pg.port).arg(pg.database);
        // Id128 gives hex digits without braces or dashes, so the name needs no quoting in SQL.
        // The random part keeps runs that share a server out of each other's tables.
        schema = QStringLiteral("broken_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        // The expected answers come from these rows: three rows, n summed per name gives a = 2 + 4
        // = 6 and b = 3, and the whole column sums to 9. Change a row and the `answers` map in the
        // test must change too.
        admin(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.items (id int PRIMARY KEY, name text, n int);"
                             "INSERT INTO %1.items VALUES (1, 'a', 2), (2, 'b', 3), (3, 'a', 4)")
                  .arg(schema));
        // `workingBlock` copies the keychain ID, name and default database out of this record, so
        // it has to exist before a block is made.
        record = serverConnection(app.keychain, DatabaseType::postgres, pg);
        ConnectionStore(*app.store).save(*record);
        notebook = NotebookStore(*app.store).createNotebook();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stops early; an empty name then means no schema was
        // created and there is nothing to drop.
        if (!schema.isEmpty())
            admin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    }
    // Uses a driver and connection of its own for each call, apart from those the blocks open, and
    // passes several statements at once separated by semicolons.
    void admin(const QString &statements)
    {
        PostgreSQLDriver driver;
        driver.connect(adminUrl);
        driver.executeRawQuery(statements, std::nullopt);
        driver.disconnect();
    }

    // A working block of the kind, reading the items.
    std::unique_ptr<NotebookBlock> workingBlock(NotebookBlockKind kind, qint64 order)
    {
        auto made = std::make_unique<NotebookBlock>(notebook->id(), kind, order);
        NotebookBlock &block = *made;
        const QString type = rawValue(DatabaseType::postgres);
        const QString database = record->defaultDatabase().value_or(QString());
        if (kind == NotebookBlockKind::query) {
            // The table name in the query is unqualified, so it resolves only if the block's
            // schema is applied to the session that runs it.
            block.setQueryConfig({record->keychainId(), record->name(), type, database, schema,
                                  QStringLiteral("SELECT count(*) AS rows_read FROM items"), QStringLiteral("out"), 500});
        } else if (kind == NotebookBlockKind::chart) {
            ChartBlockConfig config;
            config.connectionKeychainId = record->keychainId();
            config.connectionName = record->name();
            config.databaseType = type;
            config.databaseName = database;
            config.schemaName = schema;
            config.tableName = QStringLiteral("items");
            // Groups by name on the x axis and sums n on the y axis, which gives the two points
            // a=6 and b=3.
            config.fields = {{QStringLiteral("xAxis"), {QStringLiteral("name")}}, {QStringLiteral("yAxis"), {QStringLiteral("n")}}};
            config.setAggregation(AggregationFunction::sum, QStringLiteral("yAxis"), QStringLiteral("n"));
            block.setChartConfig(config);
        } else {
            SingleValueBlockConfig config;
            config.connectionKeychainId = record->keychainId();
            config.connectionName = record->name();
            config.databaseType = type;
            config.databaseName = database;
            config.schemaName = schema;
            config.tableName = QStringLiteral("items");
            config.column = QStringLiteral("n");
            config.aggregation = AggregationFunction::sum;
            block.setSingleValueConfig(config);
        }
        return made;
    }

    // What the block shows after a run: its answer, or "error: " and its error.
    QString run(NotebookBlockModels &models, const std::shared_ptr<NotebookBlock> &block)
    {
        // In each branch the first task is awaited to its end before the second starts, and the
        // error is looked at before the result. A missing result becomes an empty string, which
        // matches neither an expected answer nor the error prefix, so it fails the test.
        switch (block->blockType()) {
        case NotebookBlockKind::query: {
            QueryBlockViewModel *model = models.queryViewModel(block);
            awaitTask(model->refresh());
            awaitTask(model->executeQuery());
            if (model->queryError())
                return QStringLiteral("error: ") + *model->queryError();
            return model->queryResult() ? model->queryResult()->value(0, 0)->description() : QString();
        }
        case NotebookBlockKind::chart: {
            ChartBlockViewModel *model = models.chartViewModel(block);
            awaitTask(model->reload());
            awaitTask(model->loadChart());
            if (model->chartError())
                return QStringLiteral("error: ") + *model->chartError();
            QStringList points;
            for (const ChartDataPoint &point : model->chartData())
                points.append(point.x + QLatin1Char('=') + QString::number(point.y));
            // Sorting makes the joined text independent of the order in which the server returns
            // the groups.
            points.sort();
            return points.join(u',');
        }
        case NotebookBlockKind::singleValue: {
            SingleValueBlockViewModel *model = models.singleValueViewModel(block);
            awaitTask(model->reload());
            awaitTask(model->loadSingleValue());
            if (model->singleValueError())
                return QStringLiteral("error: ") + *model->singleValueError();
            return model->singleValueResult() ? QString::number(*model->singleValueResult()) : QString();
        }
        case NotebookBlockKind::text: break;
        }
        return {};
    }

    TestApplicationEnvironment app;
    QString adminUrl;
    QString schema;
    std::shared_ptr<Connection> record;
    std::shared_ptr<Notebook> notebook;
};

// Goes through three documents on the same notebook: the first runs and saves with the broken row
// in place, the second sets the block up again, and the third shows that the repair was stored.
TEST_P(NotebookBrokenConfig, TheBlockSaysItIsBrokenTheOthersWorkAndNothingIsRewritten)
{
    const BrokenCase &broken = GetParam();
    const QList<NotebookBlockKind> kinds{NotebookBlockKind::query, NotebookBlockKind::chart, NotebookBlockKind::singleValue};
    QUuid brokenId;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const std::unique_ptr<NotebookBlock> block = workingBlock(kinds[i], i);
        block->setDashboardSortOrder(i); // already numbered: opening has nothing to renumber
        // The broken block starts as a working one and has its text replaced before saving, so it
        // differs from its neighbours in the configuration alone.
        if (kinds[i] == broken.broken) {
            block->setConfigJSON(broken.configJSON);
            brokenId = block->id();
        }
        NotebookStore(*app.store).save(*block);
    }
    // Asks the store again on each call, so the checks see the row as saved and not an object the
    // document holds. Gives null when the row is gone, hence the assertions before it is
    // dereferenced.
    const auto stored = [&] {
        for (const std::shared_ptr<NotebookBlock> &block : NotebookStore(*app.store).blocks(notebook->id()))
            if (block->id() == brokenId)
                return block;
        return std::shared_ptr<NotebookBlock>();
    };
    ASSERT_TRUE(stored());
    // Read back after the save, so it is the stored time that the later comparison starts from.
    const QDateTime brokenUpdatedAt = stored()->updatedAt();
    const std::map<NotebookBlockKind, QString> answers{{NotebookBlockKind::query, QStringLiteral("3")},
                                                    {NotebookBlockKind::chart, QStringLiteral("a=6,b=3")},
                                                    {NotebookBlockKind::singleValue, QStringLiteral("9")}};
    {
        // The scope destroys the document before the checks that follow, so a write made while
        // closing would be noticed as well as one made by `save()`.
        NotebookDocument document(notebook->id(), app.environment);
        document.load();
        NotebookBlockModels models(document);
        ASSERT_EQ(document.blocks().size(), 3) << "the notebook opens with every block";
        for (const std::shared_ptr<NotebookBlock> &block : document.blocks()) {
            const QString shown = run(models, block);
            // Compares the start of the message only, leaving room for details that differ from
            // case to case.
            if (block->id() == brokenId)
                EXPECT_TRUE(shown.startsWith(QStringLiteral("error: The block's stored configuration cannot be read")))
                    << shown.toStdString();
            else
                EXPECT_EQ(shown, answers.at(block->blockType())) << rawValue(block->blockType()).toStdString();
        }
        // Saves the whole document after the blocks have run, which gives it every occasion to
        // write the broken row back.
        document.save();
    }
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->configJSON(), broken.configJSON) << "the broken configuration was rewritten";
    // Catches a write that puts back the same text but stamps a new time, which the comparison of
    // the text would miss.
    EXPECT_EQ(stored()->updatedAt(), brokenUpdatedAt) << "the broken block's record was written";

    // Set up again by the user, the block is written and works.
    {
        NotebookDocument document(notebook->id(), app.environment);
        document.load();
        for (const std::shared_ptr<NotebookBlock> &block : document.blocks()) {
            if (block->id() != brokenId)
                continue;
            // Takes just the configuration text from a temporary block; the stored block keeps its
            // own id and position.
            block->setConfigJSON(workingBlock(broken.broken, 0)->configJSON());
            document.saveBlock(block);
        }
    }
    // Loads from the store once more, so a correct answer shows that the new configuration reached
    // the row and not merely the object edited above.
    NotebookDocument reopened(notebook->id(), app.environment);
    reopened.load();
    NotebookBlockModels reopenedModels(reopened);
    for (const std::shared_ptr<NotebookBlock> &block : reopened.blocks()) {
        if (block->id() == brokenId) {
            EXPECT_EQ(run(reopenedModels, block), answers.at(broken.broken));
        }
    }
}

// The case name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NotebookBrokenConfig, ::testing::ValuesIn(brokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

} // namespace
