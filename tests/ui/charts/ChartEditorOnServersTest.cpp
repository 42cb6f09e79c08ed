/*
 * Checks the chart editor end to end against real query results: each test fills a server with
 * rows, registers a connection on the fake host and passes it to openEditor, which builds the view
 * model and controller and clicks through to the loaded source. Loading is asynchronous, so steps
 * that depend on it wait on a condition before going on. The widgets are looked up afresh by
 * object name and placeholder, because the field rows are rebuilt for a new source. Results are
 * read from the drawn chart's accessible description, which carries the summed values as text.
 */
#include "ui/charts/ChartConfigController.h"
#include "ui/charts/ChartConfigPanel.h"
#include "ui/charts/ChartConfigSidebar.h"

#include "ui/charts/MenuPick.h"

#include "services/notebook/FakeBlockHost.h"

#include "drivers/DatabaseDriverFactory.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/mongodb/MongoWireTestServer.h"
#include "ui/charts/ChartPreviewView.h"
#include "ui/charts/ConnectionPickerDropdown.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/StyledDropdown.h"

#include <QUrl>

#include <gtest/gtest.h>

// The chart editor on MariaDB and MongoDB, driven by the mouse: the source chosen from the
// empty face, the tables and (on MariaDB) the databases listed, an X and a Y column picked, the
// chart drawn from the server's rows.
namespace {

using namespace SQLEngines;

class ChartEditorOnServers : public ::testing::Test {
protected:
    // Expects the connection to be registered on the host already, since its row is found by name
    // in the popover. The function returns void because the ASSERT macros need that; on success
    // the source's columns are loaded and the field rows are on screen.
    void openEditor(const std::shared_ptr<Connection> &connection)
    {
        // The fake host gets the real driver factory, so queries reach the server. This is set
        // before the view model is built on the host.
        host.makeDriver = [](const Connection &on) { return DatabaseDriverFactory::makeDriver(on.databaseType()); };
        model = std::make_unique<ChartBlockViewModel>(&block, &host);
        editor = std::make_unique<ChartConfigController>(model.get(), host.connections, nullptr, &notifications);
        editor->resize(1000, 420);
        editor->show();
        ASSERT_TRUE(editor->pickerDropdown());
        SyntheticInput::mouseClick(editor->pickerDropdown(), Qt::LeftButton);
        auto *popover = editor->pickerDropdown()->findChild<SourceConnectionsPopover *>();
        ASSERT_NE(popover, nullptr);
        // Without a break the last row with a matching name wins, so connection names should be
        // unique within a test.
        HoverableMenuItem *row = nullptr;
        for (HoverableMenuItem *candidate : popover->rows())
            if (candidate->accessibleName() == connection->name())
                row = candidate;
        ASSERT_NE(row, nullptr);
        SyntheticInput::mouseClick(row, Qt::LeftButton);
        // The wait also ends on either error, so a failed connection is reported at once with its
        // message instead of after the full 15 seconds.
        ASSERT_TRUE(waitUntil([&] { return model->schemaResult().has_value() || model->connectionError() || model->chartError(); }, 15000));
        // The streamed message is evaluated only when the assertion fails, which is exactly when
        // the optional holds a value to dereference.
        ASSERT_EQ(model->connectionError(), std::nullopt) << model->connectionError()->toStdString();
        ASSERT_EQ(model->chartError(), std::nullopt) << model->chartError()->toStdString();
        // A loaded schema is not enough: the panel has to leave its empty face and build its rows
        // before a test can look for a dropdown.
        ASSERT_TRUE(waitUntil([&] { return !editor->panel()->fieldRows().isEmpty() && !editor->isShowingEmptyState(); }));
    }
    QWidget *row(const QString &key) const
    {
        for (QWidget *row : editor->panel()->fieldRows())
            if (row->objectName() == key)
                return row;
        return nullptr;
    }
    // Accepts a null row and returns null for it, so the result of row() can be passed straight
    // in. The placeholder tells apart the dropdowns that share a row.
    static StyledDropdown *dropdownWithPlaceholder(QWidget *row, const QString &placeholder)
    {
        if (row)
            for (StyledDropdown *dropdown : row->findChildren<StyledDropdown *>())
                if (dropdown->placeholder() == placeholder)
                    return dropdown;
        return nullptr;
    }
    // Picks the X and Y columns from their menus and waits for the drawn chart's values.
    QString drawn(const QString &x, const QString &y)
    {
        // EXPECT is used here because a function returning a QString cannot contain ASSERT. Both
        // dropdowns are found anew on each call, so this also works after the table has changed.
        EXPECT_TRUE(pickFromMenu(dropdownWithPlaceholder(row("xAxis"), "Select column"), x));
        EXPECT_TRUE(pickFromMenu(dropdownWithPlaceholder(row("yAxis"), "Add column"), y));
        EXPECT_TRUE(waitUntil([&] { return editor->panel()->livePreview()->state() == ChartPreviewView::State::chart; }, 15000))
            << model->chartError().value_or("no error").toStdString();
        return description();
    }
    // Gives an empty string while there is no chart view, so a comparison fails with a readable
    // message rather than a crash.
    QString description() const
    {
        const auto *chart = editor->panel()->livePreview()->chartView();
        return chart ? chart->accessibleDescription() : QString();
    }
    // The X menu's columns once the field rows have been rebuilt for the source (a queued pass).
    QStringList xColumns() const
    {
        // Looked up on every call because callers poll this while the rows are being replaced; a
        // kept pointer could dangle.
        const StyledDropdown *dropdown = dropdownWithPlaceholder(row("xAxis"), "Select column");
        return dropdown ? dropdown->items() : QStringList();
    }

    // Members are destroyed in reverse order: the controller goes before the view model it points
    // to, and both go before the notifications, block and host they were given. Keep this order
    // when adding members.
    FakeBlockHost host;
    NotificationCenter notifications;
    NotebookBlock block{QUuid::createUuid(), NotebookBlockKind::chart, 0};
    std::unique_ptr<ChartBlockViewModel> model;
    std::unique_ptr<ChartConfigController> editor;
};

TEST_F(ChartEditorOnServers, MariaDBDatabasesAreTheSchemasAndTheChartDraws)
{
    std::unique_ptr<EngineUnderTest> engine;
    startEngine(Engine::mariadb, engine);
    // startEngine can leave the pointer empty, and then there is nothing to test against.
    if (!engine)
        return;
    // The URL path starts with a slash, so "/shop" becomes "shop".
    const QString database = QUrl(engine->connectionUrl()).path().mid(1);
    const QString other = database + QStringLiteral("_other");
    engine->run(QStringLiteral("CREATE TABLE sales (region VARCHAR(8), amount INT)"));
    engine->run(QStringLiteral("INSERT INTO sales VALUES ('EU', 10), ('US', 12), ('EU', 20)"));
    engine->run(QStringLiteral("CREATE DATABASE `%1`").arg(other));
    // Drops the second database however the test ends, including an early return from a failed
    // ASSERT. It is declared after the engine and so runs before the engine is destroyed.
    struct DropAtEnd {
        EngineUnderTest &engine;
        QString database;
        ~DropAtEnd() { engine.run(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database)); }
    } dropOther{*engine, other};
    engine->run(QStringLiteral("CREATE TABLE `%1`.refunds (reason VARCHAR(8), amount INT)").arg(other));
    engine->run(QStringLiteral("INSERT INTO `%1`.refunds VALUES ('late', 3), ('late', 5)").arg(other));
    // MariaDB is reached through the mysql database type.
    const auto connection = host.addConnection(DatabaseType::mysql, "Shop", database, engine->connectionUrl());
    openEditor(connection);

    EXPECT_TRUE(editor->sidebar()->visibleCaptions().contains("Schema"));
    EXPECT_TRUE(editor->sidebar()->schemaDropdown()->items().contains(other));
    EXPECT_EQ(editor->sidebar()->schemaDropdown()->selectedTitle(), database);
    // Only the selected database's tables are listed; refunds, in the other one, must not appear.
    EXPECT_EQ(editor->sidebar()->tableDropdown()->items(), QStringList{"sales"});
    EXPECT_EQ(editor->sidebar()->tableDropdown()->selectedTitle(), QStringLiteral("sales"));
    EXPECT_TRUE(waitUntil([&] { return xColumns() == QStringList{"region", "amount"}; })) << xColumns().join(", ").toStdString();
    // Rows sharing an X value are summed: EU is 10 + 20 = 30 and US is 12, so three rows give two
    // points.
    EXPECT_TRUE(drawn("region", "amount").endsWith("2 points: EU: 30; US: 12.")) << description().toStdString();

    ASSERT_TRUE(pickFromMenu(editor->sidebar()->schemaDropdown(), other));
    // The old table list stays visible until the new one arrives, so the pick has to wait for
    // refunds.
    ASSERT_TRUE(waitUntil([&] { return editor->sidebar()->tableDropdown()->items() == QStringList{"refunds"}; }, 15000));
    ASSERT_TRUE(pickFromMenu(editor->sidebar()->tableDropdown(), "refunds"));
    ASSERT_TRUE(waitUntil([&] { return model->schemaResult().has_value(); }, 15000));
    EXPECT_TRUE(waitUntil([&] { return xColumns() == QStringList{"reason", "amount"}; })) << xColumns().join(", ").toStdString();
    // Both rows have the reason "late", so 3 + 5 gives a single point of 8.
    EXPECT_TRUE(drawn("reason", "amount").endsWith("1 point: late: 8.")) << description().toStdString();
}

TEST_F(ChartEditorOnServers, MongoDBCollectionsShowTheirDocumentsFieldsAndTheChartDraws)
{
    MongoWireTestServer server;
    server.insertJSON("shop", "sales", R"({"_id": 1, "region": "EU", "amount": 10})");
    server.insertJSON("shop", "sales", R"({"_id": 2, "region": "US", "amount": 12.5})");
    server.insertJSON("shop", "sales", R"({"_id": 3, "region": "EU", "amount": 20})");
    const auto connection = host.addConnection(DatabaseType::mongodb, "Docs", QStringLiteral("shop"), server.uri("shop"));
    openEditor(connection);

    // The exact list shows that no Schema caption is offered here, unlike on MariaDB.
    EXPECT_EQ(editor->sidebar()->visibleCaptions(), (QStringList{"Table", "Fields"}));
    EXPECT_EQ(editor->sidebar()->tableDropdown()->items(), QStringList{"sales"});
    const QStringList fields{"_id", "region", "amount"};
    EXPECT_TRUE(waitUntil([&] { return xColumns() == fields; })) << xColumns().join(", ").toStdString();
    // The description formats numbers by locale, so 12.5 may read "12,5"; the expected text is
    // built with the same default locale.
    EXPECT_TRUE(drawn("region", "amount").endsWith(QStringLiteral("2 points: EU: 30; US: %1.").arg(QLocale().toString(12.5))))
        << description().toStdString();
}

} // namespace
