#pragma once

#include "model/DatabaseDriver.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/ScratchServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// Stops the scratch server under a driver connected to it and starts it again: the call while it
// is down fails with a description well before the driver's own time-out, and the driver answers
// again once it is back. Calls ASSERT: run it under ASSERT_NO_FATAL_FAILURE.
inline void stopAndRestartUnder(ScratchServer &server, DatabaseDriver &driver)
{
    server.stop();
    QElapsedTimer timer;
    timer.start();
    const DatabaseError down = databaseErrorOf([&] { driver.executeRawQuery(QStringLiteral("SELECT 2 AS v"), std::nullopt); });
    EXPECT_FALSE(down.description().isEmpty());
    EXPECT_LT(timer.elapsed(), 20000);

    ASSERT_EQ(server.start(), QString());
    EXPECT_EQ(firstCellText(driver.executeRawQuery(QStringLiteral("SELECT 3 AS v"), std::nullopt), 0, QStringLiteral("v")),
              QStringLiteral("3"));
}
