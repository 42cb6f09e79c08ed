/*
 * Checks which analytics events the service captures, in what order and with which properties.
 * Tests call a track method, then read the captured events back as names or as property maps.
 * Once-only events depend on a flag in the settings store, named hasTracked_ plus the event name;
 * a new service on the same settings file stands for the next run. Such events need a live store,
 * handed over with setUserDefaults beforehand. Two table tests cover the static helpers that sort
 * error texts and SQL statements into categories.
 */
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList captured(const AnalyticsService &analytics)
{
    QStringList names;
    for (const AnalyticsService::Event &event : analytics.events())
        names.append(event.name);
    return names;
}

// The settings store is left to each test instead of being a member, so that a test can destroy it
// before the service or open the same file twice.
class OnceOnly : public testing::Test {
protected:
    AnalyticsService analytics;
    QTemporaryDir folder;
    QString settings() const { return folder.filePath(QStringLiteral("settings.json")); }
};

} // namespace

TEST_F(OnceOnly, SentOnceAcrossRestarts)
{
    {
        UserDefaults defaults(settings());
        analytics.setUserDefaults(&defaults);
        // This one call captures two events: its own and, as the flag is not set yet,
        // first_ai_feature_used. The explicit trackOnce after it then finds the flag and adds
        // nothing.
        analytics.trackAIErrorFixGeneration(DatabaseType::supabase, 12, QStringLiteral("syntax_error"));
        analytics.trackOnce(QStringLiteral("first_ai_feature_used"), {{QStringLiteral("feature_type"), 1}});
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("hasTracked_first_ai_feature_used")));
    }
    // The settings object is gone: once-only events are dropped, nothing reads freed memory.
    analytics.trackOnce(QStringLiteral("first_query_executed"));
    EXPECT_EQ(captured(analytics), (QStringList{"ai_error_fix_generation", "first_ai_feature_used"}));
    const AnalyticsService::Event fix = analytics.events().first();
    EXPECT_EQ(fix.properties.value(QStringLiteral("database_type")), QStringLiteral("supabase"));
    EXPECT_EQ(fix.properties.value(QStringLiteral("query_length")).toLongLong(), 12);
    EXPECT_EQ(fix.properties.value(QStringLiteral("error_category")), QStringLiteral("syntax_error"));
    // error_fix comes from the trackAIErrorFixGeneration call; a value of 1 would mean the
    // explicit trackOnce had been captured.
    EXPECT_EQ(analytics.events().last().properties.value(QStringLiteral("feature_type")),
              QStringLiteral("error_fix"));

    // A new run reads the flag from the file: nothing more is sent.
    AnalyticsService nextRun;
    UserDefaults restarted(settings());
    nextRun.setUserDefaults(&restarted);
    // The flag written by the first run keeps first_ai_feature_used from being sent, leaving only
    // the event of the search itself.
    nextRun.trackAISearch(DatabaseType::postgres, 3, 0);
    EXPECT_EQ(captured(nextRun), QStringList{QStringLiteral("ai_search")});
}

TEST_F(OnceOnly, NothingWhileOptedOut)
{
    UserDefaults defaults(settings());
    analytics.setUserDefaults(&defaults);
    analytics.setOptedOut(true);
    // Opting out must block both the event and its flag. If the flag were set here, the first
    // event after opting in would be lost.
    analytics.trackOnce(QStringLiteral("first_query_executed"));
    analytics.trackAIErrorFixGeneration(DatabaseType::mysql, 1, QStringLiteral("unknown_error"));
    EXPECT_TRUE(captured(analytics).isEmpty());
    // Opting in later still sends the once-only event the first time.
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasTracked_first_query_executed")));
    analytics.setOptedOut(false);
    analytics.trackOnce(QStringLiteral("first_query_executed"));
    EXPECT_EQ(captured(analytics), QStringList{QStringLiteral("first_query_executed")});
}

// Several texts hold more than one keyword, and the table order settles them. "SSL SYSCALL error:
// connection closed" is tls_error rather than connection_error, and "duplicate key value violates
// unique constraint" is constraint_error rather than duplicate_error. Moving an entry in the
// service's table can therefore change results. Letter case does not matter, and a text without a
// keyword, the empty one included, is unknown_error.
TEST(AnalyticsCategories, FirstKeywordInTableOrderDecides)
{
    const struct {
        const char *description;
        const char *category;
    } cases[] = {
        {"Connection refused by server", "network_error"},
        {"SSL SYSCALL error: connection closed", "tls_error"},
        {"SSH tunnel timeout while connecting", "ssh_error"},
        {"password authentication failed for user \"u\"", "authentication_error"},
        {"permission denied for table users", "permission_error"},
        {"relation \"t\" does not exist", "not_found_error"},
        {"duplicate key value violates unique constraint \"k\"", "constraint_error"},
        {"Duplicate entry '1' for key 'PRIMARY'", "duplicate_error"},
        {"could not resolve host", "host_resolution_error"},
        {"unresolved name", "host_resolution_error"},
        {"DNS lookup failed", "host_resolution_error"},
        {"host unreachable", "network_error"},
        {"server certificate verify failed", "tls_error"},
        {"Login failed for user", "authentication_error"},
        {"bad credential", "authentication_error"},
        {"Access denied for user", "permission_error"},
        {"query timeout expired", "timeout_error"},
        {"lost connection to server", "connection_error"},
        {"table not found", "not_found_error"},
        {"You have an error in your SQL SYNTAX", "syntax_error"},
        {"check violation", "constraint_error"},
        {"something else happened", "unknown_error"},
        {"", "unknown_error"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnalyticsService::categorizeError(QString::fromUtf8(c.description)), QLatin1String(c.category))
            << c.description;
}

// The match is a bare prefix without a word boundary, so "SELECTED" counts as SELECT. White space
// in front is skipped, but a comment, a parenthesis or a WITH clause hides the SELECT behind it
// and gives OTHER.
TEST(AnalyticsCategories, StatementKindIsAPlainPrefixOfTheTrimmedUpperCasedText)
{
    const struct {
        const char *statement;
        const char *kind;
    } cases[] = {
        {"  \n select 1", "SELECT"},
        {"INSERT INTO t VALUES (1)", "INSERT"},
        {"update t set a = 1", "UPDATE"},
        {"\tDelete from t", "DELETE"},
        {"create table t (a int)", "CREATE"},
        {"drop table t", "DROP"},
        {"alter table t add b int", "ALTER"},
        {"SELECTED", "SELECT"},
        {"-- first\nSELECT 1", "OTHER"},
        {"WITH x AS (SELECT 1) SELECT * FROM x", "OTHER"},
        {"(SELECT 1)", "OTHER"},
        {"", "OTHER"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnalyticsService::statementKind(QString::fromUtf8(c.statement)), QLatin1String(c.kind)) << c.statement;
}

namespace {

using NotebookCall = std::function<void(AnalyticsService &)>;

const QString journey = QStringLiteral("retention_v1");

struct NotebookEventCase {
    const char *what;
    NotebookCall call;
    // What two calls on a fresh installation capture, in order.
    QList<AnalyticsService::Event> expected;
};

// Two identical calls per case show which events repeat and which come once. Creating twice gives
// three events: notebook_created, first_notebook_created, notebook_created. Opening twice gives
// just the two ordinary ones, as it has no first-time event.
QList<NotebookEventCase> notebookEventCases()
{
    // One map serves both events, as first_notebook_created repeats the source, while
    // first_notebook_published below carries the journey version alone, without the block count.
    const QVariantMap created{{"source", "home"}, {"journey_version", journey}};
    const QVariantMap opened{{"block_count", 3}, {"is_published", true}, {"journey_version", journey}};
    // singleValue goes out as "metric", so the reported name differs from the enumerator.
    const QVariantMap block{{"block_type", "metric"}, {"source", "duplicate"}, {"journey_version", journey}};
    const QVariantMap published{{"block_count", 4}, {"journey_version", journey}};
    return {
        {"created", [](AnalyticsService &a) { a.trackNotebookCreated(QStringLiteral("home")); },
         {{"notebook_created", created}, {"first_notebook_created", created}, {"notebook_created", created}}},
        {"opened", [](AnalyticsService &a) { a.trackNotebookOpened(3, true); },
         {{"notebook_opened", opened}, {"notebook_opened", opened}}},
        {"block created", [](AnalyticsService &a) { a.trackNotebookBlockCreated(NotebookBlockKind::singleValue, QStringLiteral("duplicate")); },
         {{"notebook_block_created", block}, {"notebook_block_created", block}}},
        {"published", [](AnalyticsService &a) { a.trackNotebookPublished(4); },
         {{"notebook_published", published},
          {"first_notebook_published", {{"journey_version", journey}}},
          {"notebook_published", published}}},
    };
}

} // namespace

TEST_F(OnceOnly, NotebookEventsCarryTheirPropertiesAndFirstEventsOnce)
{
    for (const NotebookEventCase &c : notebookEventCases()) {
        SCOPED_TRACE(c.what);
        // A folder per case keeps flags written by one case from silencing a first-time event in
        // the next.
        QTemporaryDir installation;
        UserDefaults defaults(installation.filePath(QStringLiteral("settings.json")));
        AnalyticsService fresh;
        fresh.setUserDefaults(&defaults);
        c.call(fresh);
        c.call(fresh);
        const QList<AnalyticsService::Event> events = fresh.events();
        // Has to stop the test on a mismatch, because the loop below indexes expected with
        // positions of events.
        ASSERT_EQ(events.size(), c.expected.size()) << captured(fresh).join(u',').toStdString();
        for (qsizetype i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events.at(i).name, c.expected.at(i).name) << i;
            // Whole maps are compared, so an extra property fails as well as a missing one.
            EXPECT_EQ(events.at(i).properties, c.expected.at(i).properties) << events.at(i).name.toStdString();
        }
    }
}

TEST_F(OnceOnly, FirstNotebookEventsStaySentAfterARestartUntilTheFlagIsDeleted)
{
    const struct {
        NotebookCall call;
        const char *once;
    } cases[] = {
        {[](AnalyticsService &a) { a.trackNotebookCreated(QStringLiteral("menu_bar")); }, "first_notebook_created"},
        {[](AnalyticsService &a) { a.trackNotebookPublished(0); }, "first_notebook_published"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.once);
        QTemporaryDir installation;
        const QString file = installation.filePath(QStringLiteral("settings.json"));
        {
            // The block ends the first run: store and service are gone before the second pair
            // opens the same file.
            UserDefaults defaults(file);
            AnalyticsService firstRun;
            firstRun.setUserDefaults(&defaults);
            c.call(firstRun);
            EXPECT_TRUE(captured(firstRun).contains(QLatin1String(c.once)));
        }
        UserDefaults defaults(file);
        AnalyticsService nextRun;
        nextRun.setUserDefaults(&defaults);
        c.call(nextRun);
        EXPECT_FALSE(captured(nextRun).contains(QLatin1String(c.once)));
        EXPECT_EQ(captured(nextRun).size(), 1);
        // Deleting the flag makes the event due again: nextRun then has it exactly once, although
        // it tracked the same action twice.
        defaults.remove(QStringLiteral("hasTracked_") + QLatin1String(c.once));
        c.call(nextRun);
        EXPECT_EQ(captured(nextRun).count(QLatin1String(c.once)), 1);
    }
}

TEST_F(OnceOnly, NoNotebookEventWhileOptedOut)
{
    UserDefaults defaults(settings());
    analytics.setUserDefaults(&defaults);
    analytics.setOptedOut(true);
    for (const NotebookEventCase &c : notebookEventCases())
        c.call(analytics);
    EXPECT_TRUE(captured(analytics).isEmpty()) << captured(analytics).join(u',').toStdString();
    // Opted out, the once-only events stay due.
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasTracked_first_notebook_created")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasTracked_first_notebook_published")));
}

TEST_F(OnceOnly, FirstSuccessfulStatementActivatesOnceWithItsKindAndSurface)
{
    UserDefaults defaults(settings());
    analytics.setUserDefaults(&defaults);
    // The last argument tells success. This failed run captures query_executed but neither
    // first-time event, so activation waits for the UPDATE.
    analytics.trackQueryExecuted(DatabaseType::mysql, QStringLiteral("SELECT"), 0, 0, false);
    analytics.trackQueryExecuted(DatabaseType::postgres, QStringLiteral("UPDATE"), 12, 3, true);
    analytics.trackQueryExecuted(DatabaseType::postgres, QStringLiteral("SELECT"), 5, 1, true);
    EXPECT_EQ(captured(analytics), (QStringList{"query_executed", "query_executed", "first_query_executed",
                                                "activation_completed", "query_executed"}));
    // Position 0 is the failed SELECT, 1 the UPDATE, 2 first_query_executed, 3 the activation and
    // 4 the last SELECT. The query type is therefore UPDATE, the first statement that succeeded.
    const QVariantMap activation = analytics.events().at(3).properties;
    EXPECT_EQ(activation, (QVariantMap{{"activation_type", "sql_editor_query"},
                                       {"activation_source", "sql_editor"},
                                       {"surface", "sql_editor"},
                                       {"database_type", "postgres"},
                                       {"query_type", "UPDATE"},
                                       {"journey_version", journey}}));
    EXPECT_EQ(analytics.events().at(2).properties, (QVariantMap{{"database_type", "postgres"}}));
}
