/*
 * Builds popovers directly from a connection record plus separately passed type, environment,
 * version and database, and checks the rows, subtitle and buttons they derive. A table of cases
 * covers the row rules, a second test changes the record after construction and clicks a button,
 * and the last saves one image per appearance. No window or live connection is involved.
 */
#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "ui/sidebar/header/ConnectionDetailsPopover.h"
#include "ui/kit/AppearanceService.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

namespace {

using Rows = QList<std::pair<QString, QString>>;

class ConnectionDetailsPopoverTest : public ::testing::Test {
protected:
    TestApplicationEnvironment app;
};

TEST_F(ConnectionDetailsPopoverTest, RowsPerKind)
{
    struct Case {
        DatabaseType type;
        std::optional<QString> url;
        std::optional<QString> username;
        std::optional<QString> version;
        std::optional<QString> connectedDatabase;
        std::optional<ConnectionEnvironment> environment;
        Rows rows;
    };
    // Missing and empty values differ: no username leaves its row out while "" keeps a blank one,
    // and a "" version still adds the space, giving "MySQL ". The URL's path does not fill
    // Database: "/sales" without a connected database gives "Default". A URL without a port shows
    // the type's default, such as 5432; text that is no URL becomes the host with port "Unknown";
    // SQLite has no Port row.
    const Case cases[] = {
        {DatabaseType::postgres, "postgresql://u@db.example.com/sales", std::nullopt, "16.4", std::nullopt, std::nullopt,
         {{"Host", "db.example.com"}, {"Port", "5432"}, {"Driver", "PostgreSQL 16.4"}, {"Database", "Default"}}},
        {DatabaseType::mongodb, "mongodb://h/app", std::nullopt, std::nullopt, "live", ConnectionEnvironment::testing,
         {{"Host", "h"}, {"Port", "27017"}, {"Driver", "MongoDB"}, {"Database", "live"}, {"Environment", "Testing"}}},
        {DatabaseType::mysql, "mysql://root@h:3307", "", "", std::nullopt, std::nullopt,
         {{"Host", "h"}, {"Port", "3307"}, {"Driver", "MySQL "}, {"Database", "Default"}, {"Username", ""}}},
        {DatabaseType::postgres, "not a url", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         {{"Host", "not a url"}, {"Port", "Unknown"}, {"Driver", "PostgreSQL"}, {"Database", "Default"}}},
        {DatabaseType::sqlite, "/tmp/shop.db", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         {{"Host", "/tmp/shop.db"}, {"Driver", "SQLite"}, {"Database", "Default"}}},
    };
    for (const Case &c : cases) {
        auto record = std::make_shared<Connection>(c.type, c.url, "conn", ConnectionColor::blue);
        record->setUsername(c.username);
        ConnectionDetailsPopover popover(record, c.type, c.environment, c.version, c.connectedDatabase, nullptr, app.keychain);
        EXPECT_EQ(popover.rows(), c.rows) << c.url.value_or("").toStdString();
        EXPECT_EQ(popover.subtitle(), "conn");
        // isVisibleTo() asks whether the button would show if the popover did; isVisible() would
        // be false, as the popover is never shown here.
        EXPECT_TRUE(popover.reconnectButton()->isVisibleTo(&popover));
    }

    // Without a record the passed type still supplies the driver name, while the host is blank.
    ConnectionDetailsPopover noRecord(nullptr, DatabaseType::convex, std::nullopt, std::nullopt, std::nullopt, nullptr, app.keychain);
    EXPECT_EQ(noRecord.subtitle(), "Unknown Connection");
    EXPECT_EQ(noRecord.rows(), (Rows{{"Host", ""}, {"Driver", "Convex"}, {"Database", "Default"}}));
    EXPECT_FALSE(noRecord.reconnectButton()->isVisibleTo(&noRecord));
}

TEST_F(ConnectionDetailsPopoverTest, FollowsTheRecordAndCallsItsCallbacks)
{
    auto record = std::make_shared<Connection>(DatabaseType::postgres, "postgresql://u@h/db", "before", ConnectionColor::blue);
    record->setDefaultDatabase("db");
    ConnectionDetailsPopover popover(record, DatabaseType::postgres, std::nullopt, std::nullopt, std::nullopt, nullptr, app.keychain);
    // The subtitle must follow the shared record, not a name copied at construction.
    record->setName("after");
    EXPECT_EQ(popover.subtitle(), "after");
    int disconnects = 0;
    popover.onDisconnect = [&] { ++disconnects; };
    popover.disconnectButton()->click();
    popover.disconnectButton()->click();
    EXPECT_EQ(disconnects, 2);
    // Host, Port and Driver come first, so a row added before Database shifts this index. With no
    // connected database passed, the record's default "db" is shown.
    EXPECT_EQ(popover.rows().at(3), (std::pair<QString, QString>{"Database", "db"}));
}

TEST_F(ConnectionDetailsPopoverTest, Renders)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.setMode(mode);
        auto record = std::make_shared<Connection>(DatabaseType::postgres, "postgresql://app@db.example.com:6432/sales",
                                                   "Orders", ConnectionColor::blue);
        record->setUsername("app");
        ConnectionDetailsPopover popover(record, DatabaseType::postgres, ConnectionEnvironment::production, "16.4", "sales",
                                         nullptr, app.keychain);
        popover.show();
        const QString name = mode == AppearanceMode::dark ? "dark" : "light";
        // Checks that the image could be written, not what it looks like.
        EXPECT_TRUE(popover.grab().save(renderFolder() + QStringLiteral("/tavo-connection-details-") + name + ".png"));
    }
}

} // namespace
