#include "model/SidebarItem.h"

#include <gtest/gtest.h>

TEST(SidebarItemTest, IdentityAndEquality)
{
    const QUuid id = QUuid::createUuid();
    const QString text = id.toString(QUuid::WithoutBraces).toUpper();
    const SidebarItem first = SidebarItem::notebook(id, QStringLiteral("Untitled Notebook"));
    const SidebarItem renamed = SidebarItem::notebook(id, QStringLiteral("Sales"));
    const SidebarItem connection = SidebarItem::connection(id);
    EXPECT_EQ(first, renamed);
    EXPECT_EQ(qHash(first), qHash(renamed));
    EXPECT_EQ(first.id(), QStringLiteral("notebook-") + text);
    EXPECT_EQ(connection.id(), QStringLiteral("connection-") + text);
    EXPECT_NE(first, connection);
    EXPECT_EQ(renamed.title(), QStringLiteral("Sales"));
}
