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
    EXPECT_EQ(analytics.events().last().properties.value(QStringLiteral("feature_type")),
              QStringLiteral("error_fix"));

    // A new run reads the flag from the file: nothing more is sent.
    AnalyticsService nextRun;
    UserDefaults restarted(settings());
    nextRun.setUserDefaults(&restarted);
    nextRun.trackAISearch(DatabaseType::postgres, 3, 0);
    EXPECT_EQ(captured(nextRun), QStringList{QStringLiteral("ai_search")});
}

TEST_F(OnceOnly, NothingWhileOptedOut)
{
    UserDefaults defaults(settings());
    analytics.setUserDefaults(&defaults);
    analytics.setOptedOut(true);
    analytics.trackOnce(QStringLiteral("first_query_executed"));
    analytics.trackAIErrorFixGeneration(DatabaseType::mysql, 1, QStringLiteral("unknown_error"));
    EXPECT_TRUE(captured(analytics).isEmpty());
    // Opting in later still sends the once-only event the first time.
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasTracked_first_query_executed")));
    analytics.setOptedOut(false);
    analytics.trackOnce(QStringLiteral("first_query_executed"));
    EXPECT_EQ(captured(analytics), QStringList{QStringLiteral("first_query_executed")});
}
