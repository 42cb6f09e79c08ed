#pragma once

#include "model/QueryResult.h"
#include "support/CellText.h"
#include "support/Failure.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

// The "v" cell of the first row probe finds, asked every 20 ms for up to 15 seconds; empty when none.
inline QString waitForFirstCell(const std::function<QList<QueryResult>()> &probe)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        const QString found = firstCellText(probe(), 0, QStringLiteral("v"));
        if (!found.startsWith(u'<') && !found.isEmpty())
            return found;
        QThread::msleep(20);
    }
    return {};
}

// Page reads of generated rows: counts on both sides of a block of the result store, and a page
// cut short of its limit.
struct StreamedPageCase {
    int rows;
    int limit;
};
inline constexpr StreamedPageCase streamedPageCases[] = {{1, 10}, {4095, 4095}, {4096, 5000}, {4097, 4097}, {9000, 20000}};

// A page of rows n = 1, 2, ...: "id" n, "pad" "n<n>", "pause" 2n or NULL for every third.
inline void expectGeneratedPage(const QueryResult &page, const StreamedPageCase &c)
{
    ASSERT_EQ(page.rowCount(), c.rows);
    EXPECT_EQ(page.totalCount, c.rows);
    for (const qint64 row : {qint64(0), qint64(c.rows / 2), qint64(c.rows - 1)}) {
        const int n = int(row) + 1;
        EXPECT_EQ(cellText(page, row, QStringLiteral("id")), QString::number(n)) << c.rows << " row " << row;
        EXPECT_EQ(cellText(page, row, QStringLiteral("pad")), QStringLiteral("n") + QString::number(n));
        EXPECT_EQ(cellText(page, row, QStringLiteral("pause")), n % 3 == 0 ? QStringLiteral("<none>") : QString::number(n * 2))
            << c.rows << " row " << row;
    }
}

// What became of a page read ended from outside while its rows were coming.
struct MidStreamRead {
    QString stalled; // what findStall found, empty when it found nothing
    std::optional<QueryResult> page;
    std::optional<DatabaseError> error;
    qint64 elapsedMs = 0;
};

// Runs read on a thread of its own and, once findStall finds it waiting mid-stream, ends it with
// end(what findStall found).
inline MidStreamRead endReadMidStream(const std::function<QueryResult()> &read, const std::function<QString()> &findStall,
                                      const std::function<void(const QString &)> &end)
{
    MidStreamRead outcome;
    QElapsedTimer timer;
    timer.start();
    std::thread reader([&] { outcome.error = databaseErrorOf([&] { outcome.page = read(); }); });
    outcome.stalled = findStall();
    if (!outcome.stalled.isEmpty())
        end(outcome.stalled);
    reader.join();
    outcome.elapsedMs = timer.elapsed();
    return outcome;
}

// The read failed within 15 seconds and gave no page.
inline void expectFailedWithoutPage(const MidStreamRead &outcome)
{
    ASSERT_FALSE(outcome.stalled.isEmpty()) << "the read never reached the stall";
    EXPECT_LT(outcome.elapsedMs, 15000) << "the read waited for the stall instead of failing";
    EXPECT_FALSE(outcome.page) << "a page of " << outcome.page->rowCount() << " rows came back";
    ASSERT_TRUE(outcome.error);
}
