/*
 * Checks the store of query results and the persistent map type. Results are kept per query but
 * answered per subscriber, and a copy has to stay as it was while the original changes. The second
 * test compares the map with std::map over many random steps.
 */
#include "convex-client/base_client/QueryResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace convex;

TEST(ConvexQueryResults, AnswersLiveSubscribersOfQueriesWithResults)
{
    QueryResults results;
    EXPECT_EQ(results.get({1, 0}), nullptr);
    results.addSubscriber({1, 0});
    results.addSubscriber({1, 9});
    // Adding the same subscriber twice reports false and leaves the count alone.
    EXPECT_FALSE(results.addSubscriber({1, 9}));
    EXPECT_EQ(results.get({1, 0}), nullptr);
    results.setResult(1, FunctionResult::errorMessage("old"));
    results.setResult(1, FunctionResult::errorMessage("new"));
    EXPECT_EQ(results.resultCount(), 1u);
    EXPECT_EQ(*results.get({1, 9}), FunctionResult::errorMessage("new"));

    const QueryResults before = results;
    results.removeSubscriber({1, 0});
    results.setResult(1, FunctionResult::errorMessage("newer"));
    // Query 1 still has a result, but this subscriber is gone, so it gets none; serial 9 still
    // sees the newer one.
    EXPECT_EQ(results.get({1, 0}), nullptr);
    EXPECT_EQ(*results.get({1, 9}), FunctionResult::errorMessage("newer"));
    EXPECT_EQ(*before.get({1, 0}), FunctionResult::errorMessage("new"));
    EXPECT_EQ(before.subscriberCount(), 2u);
    EXPECT_TRUE(SubscriberId({1, 9}) < SubscriberId({2, 0}));
}

TEST(ConvexQueryResults, PersistentCollectionsMatchAPlainMapUnderRandomChanges)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(26);
    PersistentMap<std::uint32_t, int> map;
    std::map<std::uint32_t, int> expected;
    std::vector<std::pair<PersistentMap<std::uint32_t, int>, std::map<std::uint32_t, int>>> snapshots;
    for (int step = 0; step < 20000; ++step) {
        // With 20000 steps over 3000 keys, keys come up again and again, so replacing a value and
        // erasing a present or absent key are all exercised.
        const std::uint32_t key = random() % 3000;
        if (random() % 3 == 0) {
            EXPECT_EQ(map.erase(key), expected.erase(key) == 1);
        } else {
            // Insert reports true only for a new key; for a known one it replaces the value and
            // reports false.
            EXPECT_EQ(map.insert(key, step), expected.count(key) == 0);
            expected[key] = step;
        }
        if (step % 2000 == 0)
            snapshots.emplace_back(map, expected);
    }
    ASSERT_EQ(map.size(), expected.size());
    std::vector<std::pair<std::uint32_t, int>> walked;
    map.forEach([&walked](std::uint32_t key, int value) { walked.emplace_back(key, value); });
    // Comparing in sequence also proves that forEach walks the keys in ascending order.
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), expected.begin(), expected.end(),
                           [](const auto &a, const auto &b) { return a.first == b.first && a.second == b.second; }));
    // Every snapshot still holds exactly what it held when it was taken.
    for (const auto &[copy, held] : snapshots) {
        ASSERT_EQ(copy.size(), held.size());
        for (const auto &[key, value] : held)
            ASSERT_EQ(*copy.find(key), value);
    }
}
