/*
 * Table pages are read and watched through the driver against a fake deployment that serves
 * numbered documents. The page tests follow one path: an offset becomes a cursor, the reply
 * becomes typed rows, and a refused filter or failed call becomes an error text. The live tests
 * subscribe, push payloads from the fake and wait for callbacks, which arrive on another thread
 * and therefore share their lists under a mutex. Call counts show which cursors the driver already
 * knew, so the order of reads inside a test matters.
 */
#include "ConvexDriverTestSupport.h"

#include "support/WaitUntil.h"
#include "support/Failure.h"

#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(ConvexDriverPages, SendsTheFilterAndOrderAndReachesUnreadPagesByWalkingForward)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 9); };
    auto driver = deployment.connectedDriver();
    // Offset 0 with page size 2 reads the first page; the last argument, true, becomes the order
    // asc in the filters.
    const QueryResult first = driver->findDocuments("messages", std::nullopt, {}, 0, 2, std::nullopt, true);
    auto pages = deployment.fake.calls(pageFunction);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(ConvexTestDeployment::filtersText(pages[0].args), R"({"clauses":[],"order":"asc"})");
    EXPECT_TRUE(pages[0].args.value("paginationOpts")["cursor"].isNull());
    EXPECT_EQ(pages[0].args.value("paginationOpts")["numItems"].toDouble(), 2);
    // The key is absent altogether, not sent with a null.
    EXPECT_FALSE(pages[0].args.contains("componentId"));
    EXPECT_EQ(first.totalCount, 9);

    // Page 4 was never read: pages 2 and 3 are read for their cursors, never shown as page 4.
    deployment.fake.clearCalls();
    // Offset 6 at size 2 is the fourth page. The first read left the cursor for page 2, so three
    // reads follow, with cursors 2, 4 and 6, and the last of them is the page to show.
    const QueryResult fourth = driver->findDocuments("messages", std::nullopt, {}, 6, 2, std::nullopt, true);
    pages = deployment.fake.calls(pageFunction);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[2].args.value("paginationOpts")["cursor"].toString(), "6");
    ASSERT_EQ(fourth.rowCount(), 2);
    EXPECT_EQ(fourth.cell(0, "_id")->value()->text(), "doc6");

    // Known cursors are used directly; another order has cursors of its own.
    deployment.fake.clearCalls();
    // Offset 4 is page 3, whose cursor was learned on the walk to page 4, so a single read is
    // enough.
    driver->findDocuments("messages", std::nullopt, {}, 4, 2, std::nullopt, true);
    EXPECT_EQ(deployment.fake.calls(pageFunction).size(), 1);
    deployment.fake.clearCalls();
    // Descending order cannot reuse the ascending cursors: pages 1 and 2 are read again for theirs
    // before page 3, which makes three reads.
    driver->findDocuments("messages", std::nullopt, {}, 4, 2, std::nullopt, false);
    EXPECT_EQ(deployment.fake.calls(pageFunction).size(), 3);

    // A page past the end is empty, not another page.
    EXPECT_EQ(driver->findDocuments("messages", std::nullopt, {}, 40, 2, std::nullopt, true).rowCount(), 0);
}

TEST(ConvexDriverPages, ConvertsPagesWithTheDeclaredColumns)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &) {
        // The page comes wrapped in a value object, has a bare 5 among its documents and ends with
        // a null cursor, so unwrapping, skipping and the last page are covered by one reply.
        return Answer::ok(QJsonObject{{"value", QJsonObject{{"page", QJsonArray{document("j1", {{"body", "hi"}, {"likes", 1}, {"author", "u1"}}), 5}},
                                                             {"continueCursor", QJsonValue()}}}});
    };
    auto driver = deployment.connectedDriver();
    driver->fetchTableSchema("messages", std::nullopt); // loads the schemas
    const QueryResult page = driver->findDocuments("messages", std::nullopt, {}, 0, 50, std::nullopt, false);
    QStringList columns;
    // Packs name, type and format into one text per column, with "-" for a missing format, so that
    // one comparison covers them and a mismatch prints the whole list.
    for (const QueryColumnInfo &column : page.columns())
        columns.append(column.name + ":" + column.dataType + ":" + column.format.value_or("-"));
    // The identifier leads, the declared fields follow by name and the creation time closes the
    // list. The count column is there because it is declared, although the document has no such
    // field.
    EXPECT_EQ(columns, (QStringList{"_id:string:id", "author:id:id", "body:string:string", "count:int64:int64", "likes:float64:float64",
                                    "_creationTime:float64:timestamp"}));
    // One row, not two: the bare 5 is no document and is left out of the total as well.
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(page.totalCount, 1);
    // A JSON 1 stays a number; a missing field is a null cell.
    EXPECT_EQ(page.cell(0, "likes")->value(), DatabaseValue::makeDouble(1));
    // A default-constructed DatabaseValue is the null value.
    EXPECT_EQ(page.cell(0, "count")->value(), DatabaseValue());
    // The cell keeps the raw number of milliseconds; the timestamp format of the column is what
    // marks it as a date.
    EXPECT_EQ(page.cell(0, "_creationTime")->value(), DatabaseValue::makeDouble(1700000000000.0));

    // The reply has neither a page nor a value wrapper, which must be an error and not an empty
    // table. The read below is ascending where the one above was descending, so the two queries
    // differ.
    deployment.functions[pageFunction] = [](const QJsonObject &) { return Answer::ok(QJsonObject{{"rows", 1}}); };
    EXPECT_EQ(failureOf([&] { driver->findDocuments("messages", std::nullopt, {}, 0, 50, std::nullopt, true); }),
              "Missing 'page' array in response");
    // Another page size: the client would answer an identical query from the one just read.
    deployment.functions[pageFunction] = [](const QJsonObject &) { return Answer::failure("Uncaught Error: no table\n    at x.js:1"); };
    EXPECT_EQ(failureOf([&] { driver->findDocuments("messages", std::nullopt, {}, 0, 51, std::nullopt, true); }), "no table");
}

TEST(ConvexDriverPages, ARefusedFilterFailsThePageWithItsReason)
{
    ConvexTestDeployment deployment;
    auto driver = deployment.connectedDriver();
    // A condition that cannot be expressed still yields a text. It carries the reason for the
    // refusal, and the page read turns that reason into an error.
    const std::optional<QString> text = ConvexQueryText::convexFilterText(
        {FilterCondition::make(FilterConjunction::whereClause, "body", FilterOperator::like, "%hi%")}, {});
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(text);
    DatabaseValueMap filter;
    filter.insert("rawQuery", DatabaseValue::makeString(*text));
    EXPECT_TRUE(failureOf([&] { driver->findDocuments("messages", std::nullopt, filter, 0, 10, std::nullopt, true); })
                    .startsWith("Convex filters cannot test 'like'"));
    // The refusal comes before any request, so the deployment is not asked for an unfiltered page
    // in its place.
    EXPECT_TRUE(deployment.fake.calls(pageFunction).isEmpty());
}

TEST(ConvexDriverPages, ASilentDeploymentFailsAfterTheTimeLimit)
{
    ConvexTestDeployment deployment;
    // Both handlers take the call and leave it unanswered, so only the time limit can end the
    // wait.
    deployment.functions["_system/frontend/getVersion"] = [](const QJsonObject &) { return Answer::none(); };
    deployment.functions["_system/frontend/addDocument"] = [](const QJsonObject &) { return Answer::none(); };
    ConvexDriver::Endpoints endpoints = deployment.endpoints();
    // The limit is part of the endpoints and has to be set before the driver is built from them,
    // so this test does not use connectedDriver. The 300 milliseconds appear in the messages as
    // 0.3 seconds.
    endpoints.callTimeLimit = std::chrono::milliseconds(300);
    ConvexDriver driver(endpoints);
    driver.connect(ConvexTestDeployment::standardText());
    EXPECT_EQ(failureOf([&] { driver.serverVersion(); }),
              "The Convex deployment did not answer _system/frontend/getVersion within 0.3 seconds");
    // For a write the message adds a warning: running out of time does not tell whether the
    // deployment carried out the change, so a blind retry could insert the document twice.
    EXPECT_EQ(failureOf([&] { driver.insertDocument("messages", std::nullopt, {}); }),
              "The Convex deployment did not answer _system/frontend/addDocument within 0.3 seconds; the change may still be applied");
}

TEST(ConvexDriverLive, RegistersReturnsAndPushesFromTheClientsThread)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 3); };
    auto driver = deployment.connectedDriver();
    // Guards pages and errors, which the callbacks fill on a different thread from the one that
    // reads them here.
    std::mutex mutex;
    QList<QueryResult> pages;
    QList<QString> errors;
    // Starts true and is combined with each page's check, so a single page delivered on the test
    // thread turns it false for good.
    std::atomic_bool offThread = true;
    QThread *testThread = QThread::currentThread();
    const QUuid id = QUuid::createUuid();
    // Page size 2, descending, page number 1: the first page of the table is watched.
    driver->subscribeToTableChanges(
        id, "messages", std::nullopt, std::nullopt, 2, std::nullopt, false, 1,
        [&](const QueryResult &page) {
            offThread = offThread && QThread::currentThread() != testThread;
            std::lock_guard lock(mutex);
            pages.append(page);
        },
        [&](const DatabaseError &error) {
            std::lock_guard lock(mutex);
            errors.append(error.message);
        });
    // Takes the lock itself, so it must not be called while the mutex is held; a std::mutex cannot
    // be locked twice by one thread.
    auto count = [&] {
        std::lock_guard lock(mutex);
        return pages.size();
    };
    ASSERT_TRUE(waitUntil([&] { return count() == 1; }));
    // Checked after the first page has arrived; before that the flag would still have its starting
    // value and prove nothing.
    EXPECT_TRUE(offThread);
    EXPECT_EQ(driver->activeSubscriptionIds(), QStringList{id.toString(QUuid::WithoutBraces)});
    const auto subscribed = deployment.fake.calls(pageFunction);
    // The same order as the page read of a descending tab.
    EXPECT_EQ(ConvexTestDeployment::filtersText(subscribed.last().args), R"({"clauses":[],"order":"desc"})");

    // This payload has page at the top level, without a value wrapper, and differs from the first
    // page, so it counts as a change.
    const QJsonObject changed{{"page", QJsonArray{document("doc9")}}, {"continueCursor", "1"}, {"totalCount", 1}};
    deployment.fake.push(pageFunction, changed);
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }));
    deployment.fake.push(pageFunction, changed); // the same payload again: dropped
    // A value object without a page must be reported as an error and not handed on as an empty
    // page.
    deployment.fake.push(pageFunction, QJsonObject{{"value", QJsonObject{{"items", 1}}}});
    // The broken payload was pushed after the repeated one, so waiting for its error gives a
    // wrongly delivered repeat time to show up in the count below.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return errors.size() == 1;
    }));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(errors[0], "Invalid subscription response format");
    {
        // The inner block releases the lock at its end; count() further down needs to take it
        // again.
        std::lock_guard lock(mutex);
        EXPECT_EQ(pages[1].cell(0, "_id")->value(), DatabaseValue::makeString("doc9"));
    }

    // Cancelled: the deployment stops pushing, and nothing more is handed on.
    driver->cancelSubscription(id);
    // The fake may learn of the cancellation later than the call returns, hence the wait instead
    // of a direct check.
    EXPECT_TRUE(waitUntil([&] { return deployment.fake.liveQueryCount(pageFunction) == 0; }));
    // With no live query left the push goes nowhere; what it would have sent has run by then.
    deployment.fake.push(pageFunction, QJsonObject{{"page", QJsonArray()}});
    runQueuedEvents();
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(driver->activeSubscriptionIds().isEmpty());
}

TEST(ConvexDriverLive, AFailedQueryIsReportedOnceAndASwitchEndsEverySubscription)
{
    ConvexTestDeployment deployment;
    deployment.functions[pageFunction] = [](const QJsonObject &args) { return numberedPage(args, 3); };
    auto driver = deployment.connectedDriver();
    std::mutex mutex;
    QStringList errors;
    const QUuid failing = QUuid::createUuid(), kept = QUuid::createUuid();
    // Shared by both subscriptions of this test, so errors gathers the messages of either one.
    auto onError = [&](const DatabaseError &error) {
        std::lock_guard lock(mutex);
        errors.append(error.message);
    };
    // The page callback is left empty, since this test looks at errors.
    driver->subscribeToTableChanges(failing, "messages", std::nullopt, std::nullopt, 2, std::nullopt, true, 1, {}, onError);
    // The failure pushed next needs a live query to reach, so the test waits until the
    // subscription is registered.
    ASSERT_TRUE(waitUntil([&] { return deployment.fake.liveQueryCount(pageFunction) == 1; }));
    deployment.fake.pushFailure(pageFunction, "Table gone");
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return errors.size() == 1;
    }));
    EXPECT_EQ(errors[0], "Table gone");
    // A failed subscription removes itself; nobody cancelled it.
    EXPECT_TRUE(driver->activeSubscriptionIds().isEmpty());

    // Page 2 at size 2 starts at cursor 2, which the driver has to find before it can watch that
    // page. The wait below ends once a read with that cursor has been sent.
    driver->subscribeToTableChanges(kept, "messages", std::nullopt, std::nullopt, 2, std::nullopt, true, 2, {}, onError);
    EXPECT_TRUE(waitUntil([&] {
        return deployment.fake.calls(pageFunction).last().args.value("paginationOpts")["cursor"].toString() == "2";
    }));
    // Cursors and live queries belong to the deployment that was left, so the list of
    // subscriptions is empty as soon as the switch returns, with no wait.
    driver->selectDatabase("Production");
    EXPECT_TRUE(driver->activeSubscriptionIds().isEmpty());
    // A driver that was not connected throws at once instead of reporting through the error
    // callback.
    EXPECT_EQ(failureOf([&] { ConvexDriver().subscribeToTableChanges(kept, "t", {}, {}, 1, {}, {}, {}, {}, {}); }),
              "Not connected to Convex or no mobile client available");
}

} // namespace
