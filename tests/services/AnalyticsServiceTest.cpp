#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList captured()
{
    QStringList names;
    for (const AnalyticsService::Event &event : AnalyticsService::shared().events())
        names.append(event.name);
    return names;
}

class OnceOnly : public testing::Test {
protected:
    void SetUp() override { AnalyticsService::shared().clearEvents(); }
    void TearDown() override
    {
        AnalyticsService::shared().setUserDefaults(nullptr);
        AnalyticsService::shared().setOptedOut(false);
        AnalyticsService::shared().clearEvents();
    }
    QTemporaryDir folder;
    QString settings() const { return folder.filePath(QStringLiteral("settings.json")); }
};

} // namespace

TEST_F(OnceOnly, SentOnceAcrossRestarts)
{
    {
        UserDefaults defaults(settings());
        AnalyticsService::shared().setUserDefaults(&defaults);
        AnalyticsService::shared().trackAIErrorFixGeneration(DatabaseType::supabase, 12, QStringLiteral("syntax_error"));
        AnalyticsService::shared().trackOnce(QStringLiteral("first_ai_feature_used"), {{QStringLiteral("feature_type"), 1}});
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("hasTracked_first_ai_feature_used")));
    }
    // The settings object is gone: once-only events are dropped, nothing reads freed memory.
    AnalyticsService::shared().trackOnce(QStringLiteral("first_query_executed"));
    EXPECT_EQ(captured(), (QStringList{"ai_error_fix_generation", "first_ai_feature_used"}));
    const AnalyticsService::Event fix = AnalyticsService::shared().events().first();
    EXPECT_EQ(fix.properties.value(QStringLiteral("database_type")), QStringLiteral("supabase"));
    EXPECT_EQ(fix.properties.value(QStringLiteral("query_length")).toLongLong(), 12);
    EXPECT_EQ(fix.properties.value(QStringLiteral("error_category")), QStringLiteral("syntax_error"));
    EXPECT_EQ(AnalyticsService::shared().events().last().properties.value(QStringLiteral("feature_type")),
              QStringLiteral("error_fix"));

    // A new run reads the flag from the file: nothing more is sent.
    AnalyticsService::shared().clearEvents();
    UserDefaults restarted(settings());
    AnalyticsService::shared().setUserDefaults(&restarted);
    AnalyticsService::shared().trackAISearch(DatabaseType::postgres, 3, 0);
    EXPECT_EQ(captured(), QStringList{QStringLiteral("ai_search")});
}

TEST_F(OnceOnly, NothingWhileOptedOut)
{
    UserDefaults defaults(settings());
    AnalyticsService::shared().setUserDefaults(&defaults);
    AnalyticsService::shared().setOptedOut(true);
    AnalyticsService::shared().trackOnce(QStringLiteral("first_query_executed"));
    AnalyticsService::shared().trackAIErrorFixGeneration(DatabaseType::mysql, 1, QStringLiteral("unknown_error"));
    EXPECT_TRUE(captured().isEmpty());
    // Opting in later still sends the once-only event the first time.
    EXPECT_FALSE(defaults.contains(QStringLiteral("hasTracked_first_query_executed")));
    AnalyticsService::shared().setOptedOut(false);
    AnalyticsService::shared().trackOnce(QStringLiteral("first_query_executed"));
    EXPECT_EQ(captured(), QStringList{QStringLiteral("first_query_executed")});
}
