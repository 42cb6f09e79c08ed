#include "platform/Guard.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList logged;

void keep(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged.append(message);
}

// Returns how far it got: 0 when the guard took its action.
int guarded(bool holds)
{
    TAVO_GUARD(holds, return 0);
    return 1;
}

// A failed guard logs its condition with file and line, then takes its action; one that holds
// says nothing and goes on.
TEST(Guard, AFailedConditionIsLoggedWithFileAndLineThenTheActionRuns)
{
    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(keep);
    const int held = guarded(true);
    const int failed = guarded(false);
    qInstallMessageHandler(before);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QStringLiteral("\"holds\" failed at "))) << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains(QStringLiteral("GuardTest.cpp:20"))) << logged.first().toStdString();
}

} // namespace
