/*
 * Drives one popup through its states and counts the callbacks and analytics events that come out.
 * A table of states fixes what is shown, then actions are tried while a fix is being generated and
 * again once one is on offer. The later checks build on the counts and events left by the earlier
 * ones, so the steps can't be reordered freely.
 */
#include "services/AnalyticsService.h"
#include "ui/sqleditor/AIErrorSuggestionPopup.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

TEST(AIErrorSuggestionPopup, ContentKeysAndEvents)
{
    int acceptedAndRun = 0, acceptedOnly = 0, rejected = 0;
    // Declared before the host, which owns the popup, so it is destroyed after the popup that was
    // given its address.
    AnalyticsService analytics;
    QWidget host;
    auto *popup = new AIErrorSuggestionPopup(
        QStringLiteral("MongoDB"), [&] { ++acceptedAndRun; }, [&] { ++acceptedOnly; }, [&] { ++rejected; }, &analytics,
        &host);
    host.resize(500, 200);
    host.show();
    QApplication::processEvents();

    struct Case {
        bool loading;
        std::optional<QString> suggestion;
        AIErrorSuggestionPopup::Content content;
    };
    // Loading wins over a suggestion that is already there; without loading, an empty suggestion
    // counts as none.
    const Case cases[] = {
        {true, QStringLiteral("db.x.find()"), AIErrorSuggestionPopup::Content::generating},
        {false, QString(), AIErrorSuggestionPopup::Content::nothing},
        {false, std::nullopt, AIErrorSuggestionPopup::Content::nothing},
        {false, QStringLiteral("db.x.find()"), AIErrorSuggestionPopup::Content::offering},
    };
    for (const Case &c : cases) {
        popup->setState(c.loading, c.suggestion);
        EXPECT_EQ(popup->content(), c.content);
    }
    popup->setState(true, QStringLiteral("x"));
    bool found = false;
    for (QLabel *label : popup->findChildren<QLabel *>())
        found = found || label->text() == QLatin1String("Generating MongoDB Fix");
    EXPECT_TRUE(found);
    // While generating the bar takes no action.
    popup->acceptAndRun();
    popup->reject();
    EXPECT_EQ(acceptedAndRun + rejected, 0);
    EXPECT_TRUE(analytics.events().isEmpty());

    popup->setState(false, QStringLiteral("x"));
    popup->reject();
    EXPECT_EQ(rejected, 1);
    // Stops the test before first() could be called on an empty list.
    ASSERT_EQ(analytics.events().size(), 1);
    EXPECT_EQ(analytics.events().first().name, QStringLiteral("ai_error_fix_rejected"));
    EXPECT_TRUE(analytics.events().first().properties.isEmpty());
    popup->acceptAndRun();
    EXPECT_EQ(acceptedAndRun, 1);
    EXPECT_EQ(analytics.events().last().properties.value(QStringLiteral("action")),
              QStringLiteral("accept_and_run"));
    EXPECT_EQ(acceptedOnly, 0);
}
