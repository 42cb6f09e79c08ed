/*
 * Drives the AI search bar from typed prompt to loaded query, with a fake database driver and
 * scripted model answers in place of real services. A test queues an answer, submits a prompt and
 * waits for the view to settle; the answer then arrives as a filter, and a separate run step
 * passes it on to be loaded. The view reports through callbacks that the fixture records, so a
 * test can tell a filter that was offered from one that was run. Answers are handed out in the
 * order requests arrive, so they must be queued before the search that needs them.
 */
#include "support/ScriptedAIClients.h"
#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/SyntheticInput.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "services/AnalyticsService.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ApplicationEnvironment.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/StyledButton.h"
#include "ui/tableactions/AISearchView.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// A table tab over a fake driver, and AI clients pointed at a loopback model.
class AISearch : public testing::Test, protected ScriptedAIClients {
protected:
    // Order matters here: the driver factory is in place before connect, so that the connection is
    // made through the fake. Analytics events are cleared after the tab is opened, which keeps the
    // setup's own events out of the tests' counts.
    void SetUp() override
    {
        auto record = makeConnection(DatabaseType::postgres, "postgresql://user@localhost:5432/main");
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(fake); });
        fake->naturalLanguagePrompt = "You write filters for orders.";
        awaitTask(instance->connect());
        instance->openTableTab("orders");
        app.environment.aiClients = &clients;
        app.analytics.clearEvents();
        view = std::make_unique<AISearchView>(instance, "orders");
        view->onLoadDocuments = [this](const QString &query) { loaded.append(query); };
        view->onFilterChanged = [this](const QString &filter) { filters.append(filter); };
        view->onBack = [this] { ++backs; };
        view->show();
    }
    // The view goes first, while the instance it was given is still open. Its callbacks also write
    // to loaded and filters, which are declared after it and would otherwise be destroyed before
    // it.
    void TearDown() override
    {
        view.reset();
        app.environment.aiClients = nullptr;
        awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }
    // Waits for both the idle stage and the end of the submit animation, and returns false on
    // timeout. Call it after submit, which leaves the idle stage at once; before that it could
    // succeed without waiting for anything.
    bool settled()
    {
        return waitUntil([this] { return view->processingStage() == ProcessingStage::idle && !view->isSubmitAnimating(); },
                         10000);
    }
    // Keeps only the search events, in recorded order, so other analytics do not disturb the
    // counts.
    QList<AnalyticsService::Event> searchEvents() const
    {
        QList<AnalyticsService::Event> found;
        for (const auto &event : app.analytics.events())
            if (event.name == "ai_search")
                found.append(event);
        return found;
    }

    TestApplicationEnvironment app;
    // Shared with the drivers the factory makes, so a test can set their replies and read their
    // call counts from outside.
    std::shared_ptr<FakeDriverControl> fake = std::make_shared<FakeDriverControl>();
    // Looked up in the connection service, not owned here; TearDown closes it by its id.
    ConnectionInstance *instance = nullptr;
    std::unique_ptr<AISearchView> view;
    QStringList loaded;
    QStringList filters;
    int backs = 0;
};

} // namespace

TEST_F(AISearch, TheAnswerBecomesTheFilterAndLoadsOnlyWhenRun)
{
    // The padding around the answer shows that it is trimmed before it becomes the filter.
    aws.enqueueModelAnswer(ai_fakes::glmText("  status = 'open'  "));
    view->promptField()->setText("open orders");
    view->submit();
    // No events have been processed since submit, so these checks see the busy state before the
    // answer can end it.
    EXPECT_EQ(view->processingStage(), ProcessingStage::writingQuery);
    EXPECT_FALSE(view->promptField()->isEnabled());
    EXPECT_TRUE(view->stopButton()->isVisibleTo(view.get()));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->filter(), "status = 'open'");
    EXPECT_EQ(filters, QStringList{"status = 'open'"});
    EXPECT_EQ(view->queryField()->text(), "status = 'open'");
    EXPECT_TRUE(view->promptField()->text().isEmpty());
    EXPECT_TRUE(loaded.isEmpty()) << "nothing runs before the user reviewed it";

    // A fatal check, because front() on an empty list is not allowed.
    ASSERT_EQ(aws.modelRequests().size(), 1);
    const auto body = nlohmann::ordered_json::parse(aws.modelRequests().front().body.toStdString());
    EXPECT_EQ(body["model"], "zai.glm-4.7");
    EXPECT_EQ(body["temperature"], 0.2);
    EXPECT_EQ(body["stream"], false);
    ASSERT_EQ(body["messages"].size(), 2u);
    // The first message is the driver's prompt from SetUp, fetched once for the table; the second
    // is the user's text unchanged.
    EXPECT_EQ(body["messages"][0]["content"], "You write filters for orders.");
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"], "open orders");
    EXPECT_EQ(fake->count("naturalLanguageQueryPrompt orders"), 1);

    const auto events = searchEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().properties.value("database_type"), "postgres");
    // "open orders" is 11 characters long. The result count is 0 at this point, as no query has
    // been run.
    EXPECT_EQ(events.front().properties.value("query_length").toLongLong(), 11);
    EXPECT_EQ(events.front().properties.value("results_count").toLongLong(), 0);

    // Return in the query field is what runs the filter; up to here loaded was empty.
    SyntheticInput::keyPress(view->queryField(), Qt::Key_Return);
    EXPECT_EQ(loaded, QStringList{"status = 'open'"});
}

TEST_F(AISearch, EmptyAndFailedAnswersLeaveEverythingAsItWas)
{
    aws.enqueueModelAnswer(ai_fakes::glmEmpty());
    aws.enqueueModelAnswer(ScriptedHttpResponse::text(500, "model down"));
    // Round 0 gets the empty answer and round 1 the HTTP 500. Both must keep the prompt, so the
    // user can try again without retyping it.
    for (int round = 0; round < 2; ++round) {
        view->promptField()->setText("anything");
        view->submit();
        ASSERT_TRUE(settled());
        EXPECT_EQ(view->promptField()->text(), "anything") << round;
        EXPECT_TRUE(view->filter().isEmpty()) << round;
        EXPECT_TRUE(filters.isEmpty()) << round;
        EXPECT_TRUE(view->queryField()->text().isEmpty()) << round;
    }
    // Two searches made two requests, so neither the empty answer nor the 500 led to a retry.
    EXPECT_EQ(aws.count("Model"), 2);
    EXPECT_TRUE(searchEvents().isEmpty());
    EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(AISearch, StopAndANewerSearchDropTheEarlierAnswer)
{
    aws.enqueueModelAnswer(ai_fakes::glmText("first"));
    aws.enqueueModelAnswer(ai_fakes::glmText("second"));
    view->promptField()->setText("one");
    view->submit();
    // Stopping returns the view to idle at once, without waiting for the request, so a second
    // search can start straight away.
    view->stop();
    EXPECT_EQ(view->processingStage(), ProcessingStage::idle);
    view->promptField()->setText("two");
    view->submit();
    ASSERT_TRUE(settled());
    // settled() speaks only for the second search. Both requests must have arrived before their
    // order can be read below.
    ASSERT_TRUE(waitUntil([this] { return aws.count("Model") == 2; }));
    // Gives a late answer to the stopped search a chance to land, so that the checks below would
    // catch it.
    QApplication::processEvents();
    // The fake answers in the order requests reach it, which need not be the order they were sent.
    const QList<RecordedHttpRequest> requests = aws.modelRequests();
    ASSERT_EQ(requests.size(), 2);
    // The user's prompt is the last message, which identifies the search a request belongs to.
    const auto promptOf = [](const RecordedHttpRequest &request) {
        return QString::fromStdString(nlohmann::ordered_json::parse(request.body.toStdString())["messages"].back()["content"]);
    };
    // If "two" arrived first it was given "first"; otherwise "one" took that answer and "two" got
    // "second".
    const QString newest = promptOf(requests.at(0)) == "two" ? "first" : "second";
    EXPECT_EQ(filters, QStringList{newest}) << "the stopped search's answer never lands";
    EXPECT_EQ(view->filter(), newest);
}

TEST_F(AISearch, KeysAndWhatCanBeSent)
{
    // Spaces cannot go by the button, but Return sends them; an empty prompt goes nowhere.
    view->promptField()->setText("   ");
    EXPECT_FALSE(view->sendButton()->isEnabled());
    view->promptField()->clear();
    SyntheticInput::keyPress(view->promptField(), Qt::Key_Return);
    EXPECT_EQ(view->processingStage(), ProcessingStage::idle);
    aws.enqueueModelAnswer(ai_fakes::glmText("x"));
    view->promptField()->setText("   ");
    SyntheticInput::keyPress(view->promptField(), Qt::Key_Return);
    EXPECT_EQ(view->processingStage(), ProcessingStage::writingQuery);
    ASSERT_TRUE(settled());


    // Close while a search runs: back to the bar, and the answer that comes later is dropped.
    aws.enqueueModelAnswer(ai_fakes::glmText("late"));
    view->promptField()->setText("late one");
    view->submit();
    view->findChild<StyledButton *>("AISearchClose")->click();
    EXPECT_EQ(backs, 1);
    // The second request, after the one answered with "x", must have taken "late" before "after"
    // is queued, or the answers could go to the wrong searches.
    ASSERT_TRUE(waitUntil([this] { return aws.count("Model") == 2; }));
    // The fake has answered it at once; a search made afterwards is answered after that answer has
    // been read, so only the later search's answer lands.
    aws.enqueueModelAnswer(ai_fakes::glmText("after"));
    view->promptField()->setText("after one");
    view->submit();
    // Had "late" landed, it would be the second entry and the comparison below would fail.
    ASSERT_TRUE(waitUntil([this] { return filters.size() == 2; }, 20000));
    EXPECT_EQ(filters, (QStringList{"x", "after"}));
}

TEST_F(AISearch, NotConfiguredSaysSoAndSendsNothing)
{
    // With an empty configuration the search is refused within submit: the stage is idle right
    // after the call and the status text gives the reason.
    configuration = {};
    view->promptField()->setText("open orders");
    view->submit();
    EXPECT_EQ(view->processingStage(), ProcessingStage::idle);
    // Without this check, two empty strings would pass as a match on the next line.
    EXPECT_FALSE(view->statusText().isEmpty());
    EXPECT_EQ(view->statusText(), clients.notConfiguredMessage());
    // Having no clients at all is a separate case from unconfigured ones, with its own message.
    app.environment.aiClients = nullptr;
    view->submit();
    EXPECT_TRUE(view->statusText().contains("no AI service")) << view->statusText().toStdString();
    // Lets any request that was still queued go out, so that the zero counts mean something.
    QApplication::processEvents();
    EXPECT_EQ(aws.count("Model"), 0);
    EXPECT_EQ(aws.count("GetId"), 0);
}

TEST_F(AISearch, AScreenReaderNamesEveryField)
{
    const struct {
        QLineEdit *field;
        QString name;
    } cases[] = {{view->promptField(), "AI search"}, {view->queryField(), "Generated query"}};
    for (const auto &c : cases) {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(c.field);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->role(), QAccessible::EditableText);
        EXPECT_EQ(reader->text(QAccessible::Name), c.name);
    }
    // Ties the table to the view: a line edit added without a row above makes the counts differ
    // and fails the test.
    EXPECT_EQ(view->findChildren<QLineEdit *>().size(), qsizetype(std::size(cases))) << "a field of the bar left out here";
}

TEST_F(AISearch, TheBarSwitchesIntoAndOutOfAISearch)
{
    // The bar opens a search view of its own; the fixture's view plays no part in this test.
    FloatingActionBar bar(*instance->environment().notifications);
    bar.instance = instance;
    bar.tableName = "orders";
    QList<std::optional<QString>> loads;
    bar.onLoadDocuments = [&](const std::optional<QString> &query) { loads.append(query); };
    bar.show();
    bar.aiSearchButton()->click();
    ASSERT_EQ(bar.mode(), FloatingActionBar::Mode::aiSearch);
    ASSERT_NE(bar.aiSearchView(), nullptr);
    aws.enqueueModelAnswer(ai_fakes::glmText("id = 2"));
    bar.aiSearchView()->promptField()->setText("id 2");
    bar.aiSearchView()->submit();
    // Watches the bar's query field, because settled() looks at the fixture's view, which is idle
    // throughout.
    ASSERT_TRUE(waitUntil([&] { return !bar.aiSearchView()->queryField()->text().isEmpty(); }));
    // Running the query in the inner view has to come out through the bar's own load callback,
    // exactly once.
    bar.aiSearchView()->runQuery();
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads.front(), "id = 2");
    // Closing the search returns the bar to its normal mode.
    bar.aiSearchView()->findChild<StyledButton *>("AISearchClose")->click();
    EXPECT_EQ(bar.mode(), FloatingActionBar::Mode::normal);
}
