/*
 * Drives the sidebar's collection, function and history widgets against a fake driver, with no
 * database server. The fixture's open() connects an instance and shows a small window; each test
 * then adds its section, feeds it items or history entries, and acts through clicks, menus and
 * rename fields. Results are read back from the instance's tabs, the clipboard, message boxes
 * found below the window, and the calls counted by the shared driver control. Loading and renaming
 * finish later through the event loop, so the tests wait for a visible outcome before they check
 * it. The two tests without the fixture need no connection.
 */
#include "ui/sidebar/OutlineTestSupport.h"

#include "services/history/QueryHistoryRecorder.h"
#include "support/FakeDriver.h"
#include "support/MainThreadHeartbeat.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/StyledButton.h"
#include "ui/sidebar/CollectionsSection.h"
#include "ui/sidebar/FunctionsSection.h"
#include "ui/sidebar/InlineRenameView.h"
#include "ui/sidebar/QueryHistoryFilterBar.h"
#include "ui/sidebar/QueryHistoryListViewController.h"
#include "ui/sidebar/QueryHistoryRow.h"
#include "services/DatabaseService.h"
#include "services/ApplicationEnvironment.h"
#include "services/history/QueryHistoryService.h"
#include "ui/kit/ViewStyle.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

TEST(SidebarSections, TableAndCollectionNameRules)
{
    struct Case {
        QString name;
        std::optional<QString> failure;
    };
    // The limit sits between 63 and 64 characters. "1st" holds only permitted characters, so the
    // leading digit has a rule of its own, and "café_2" shows that letters outside ASCII are
    // accepted.
    const QList<Case> tables{
        {"", "Table name cannot be empty"},
        {QString(63, 'a'), std::nullopt},
        {QString(64, 'a'), "Table name must be less than 64 characters"},
        {"1st", "Table name cannot start with a number"},
        {"my-table", "Table name can only contain letters, numbers, and underscores"},
        {"SELECT", "Table name cannot be a SQL reserved keyword"},
        {"café_2", std::nullopt},
    };
    for (const Case &c : tables)
        EXPECT_EQ(validateTableName(c.name), c.failure) << c.name.toStdString();
    // "system.users" also contains a dot, which "a.b" shows to be invalid. It still gets the
    // prefix message, so the prefix has to be tested before the characters.
    const QList<Case> collections{
        {QString(120, 'c'), std::nullopt},
        {QString(121, 'c'), "Collection name must be less than 120 characters"},
        {"system.users", "Collection names cannot start with 'system.'"},
        {"a.b", "Collection name contains invalid characters"},
        {"a$b", "Collection name contains invalid characters"},
    };
    for (const Case &c : collections)
        EXPECT_EQ(validateCollectionName(c.name), c.failure) << c.name.toStdString();
}

// Gives each test a connected instance whose driver is a fake, and a window to put sections in. A
// test calls open() first; until then instance and layout are null.
class FakeSections : public testing::Test {
protected:
    void open(DatabaseType type)
    {
        // The same connection string serves every database type, since the fake driver does the
        // answering. The history tests count on "main" being the connected database.
        auto record = makeConnection(type, QStringLiteral("postgresql://user@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        // The factory has to be in place before connect(), so that connecting uses the fake. Every
        // driver it makes shares one control object, which lets a test read calls made by a driver
        // it never sees.
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        awaitTask(instance->connect());
        window.resize(320, 500);
        layout = new QVBoxLayout(&window);
        window.show();
    }
    void TearDown() override
    {
        // A test that stopped before open() has no instance to close. Closing happens here, while
        // the window and its sections still exist.
        if (instance)
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    // Members are destroyed in reverse order: the window and the sections it owns go first, and
    // the environment they use goes last.
    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    ConnectionInstance *instance = nullptr;
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

TEST_F(FakeSections, CollectionsSectionRowsRenameAndDelete)
{
    open(DatabaseType::postgres);
    auto *section = new CollectionsSection(instance, &window);
    layout->addWidget(section);
    int beeps = 0;
    section->onBeep = [&beeps] { ++beeps; };
    // The third item has a different schema on purpose: the rename below tries its name from the
    // "public" schema.
    const QList<CollectionWrapper> items{{"orders", "orders", "table", QString("public"), std::nullopt},
                                         {"recent", "recent", "view", QString("public"), std::nullopt},
                                         {"orders2", "orders2", "table", QString("audit"), std::nullopt}};
    section->setCollections(items);
    OutlinePage::settle();
    ASSERT_EQ(section->rowButtons().size(), 3);
    EXPECT_EQ(section->rowButtons().at(1)->symbolName(), "eye.fill");
    EXPECT_EQ(section->itemTypeLabel(), "Table");
    section->rowButtons().first()->click();
    ASSERT_NE(instance->selectedTab(), nullptr);
    EXPECT_EQ(instance->selectedTab()->name(), "orders");
    // The caller owns the menu, so each one made here is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(section->makeContextMenu(items.first()));
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "the selected tab's row";

    // A taken name beeps, an invalid one says why; both keep the editor open.
    section->startRename(items.first());
    ASSERT_NE(section->renameRow(), nullptr);
    section->renameRow()->textField()->setText("orders2");
    section->renameRow()->commit();
    // "orders2" exists only in "audit" while "orders" is in "public", and the name still counts as
    // taken: the check covers all listed items, whatever their schema.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(section->renamingCollection(), QString("orders"));
    // Lower case "drop" is refused like "SELECT" in the name rules, so keywords are matched
    // without regard to case.
    section->renameRow()->textField()->setText("drop");
    section->renameRow()->commit();
    OutlinePage::settle();
    QMessageBox *alert = window.findChild<QMessageBox *>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Rename Error");
    EXPECT_EQ(alert->informativeText(), "Table name cannot be a SQL reserved keyword");
    // The box is deleted by hand because findChild() returns the first match. Left in place, it
    // could be found again instead of the delete confirmation further down.
    delete alert;
    section->renameRow()->textField()->setText("orders_archive");
    section->renameRow()->commit();
    // The accepted name goes through the driver and ends later. An empty renamingCollection()
    // marks the end of the edit.
    ASSERT_TRUE(waitUntil([&] { return !section->renamingCollection(); }, 5000));
    // The count runs from the fixture's creation. The two refused names and the accepted one
    // together caused a single listing of the schema.
    EXPECT_EQ(control->count("listCollections public"), 1);

    // This item is a view, yet the alert speaks of a table: its wording agrees with
    // itemTypeLabel(), not with the item's own kind. The alert is never answered, so nothing is
    // dropped.
    section->confirmDelete(items.at(1));
    alert = window.findChild<QMessageBox *>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Delete Table");
    EXPECT_EQ(alert->informativeText(), "Are you sure you want to delete this table? This action cannot be undone.");
}

TEST_F(FakeSections, DocumentStoresShowFoldersAndCollections)
{
    open(DatabaseType::mongodb);
    // The section has no parent and lives on the stack, so it is gone before TearDown closes the
    // instance it points to.
    CollectionsSection section(instance);
    section.setCollections({{"events", "events", "view", std::nullopt, std::nullopt}});
    // The same "view" type that gets an eye in PostgreSQL is drawn as a folder here, so the symbol
    // depends on the database type too.
    EXPECT_EQ(section.rowButtons().first()->symbolName(), "folder");
    EXPECT_EQ(section.itemTypeLabel(), "Collection");
}

TEST_F(FakeSections, FunctionsSectionOpensAndDropsOnlyByOid)
{
    open(DatabaseType::postgres);
    auto *section = new FunctionsSection(instance, &window);
    layout->addWidget(section);
    // The last field of both items, the oid, is empty. The definition can be fetched only by oid,
    // so a click must neither open a tab nor leave a fetch running.
    section->setFunctions({{"f(a integer)", "f(a integer)", "function", QString("public"), std::nullopt},
                           {"cleanup()", "cleanup()", "procedure", std::nullopt, std::nullopt}});
    OutlinePage::settle();
    ASSERT_EQ(section->rowButtons().size(), 2);
    EXPECT_EQ(section->rowButtons().at(0)->symbolName(), "f.cursive");
    EXPECT_EQ(section->rowButtons().at(1)->symbolName(), "gearshape");
    section->rowButtons().first()->click();
    OutlinePage::settle();
    EXPECT_TRUE(instance->tabs().isEmpty()) << "an item without an oid opens nothing";
    EXPECT_FALSE(section->loadingOid());
    // The section starts expanded, so one click on its header collapses it.
    section->header()->click();
    EXPECT_FALSE(section->isExpanded());
    EXPECT_EQ(FunctionsSection::capitalizedType("procedure"), "Procedure");
    // The confirmation appears even for an item without an oid. Only the question is tested;
    // nobody answers it.
    section->confirmDelete(section->functions().at(1));
    QMessageBox *alert = window.findChild<QMessageBox *>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Delete Procedure");
    EXPECT_EQ(alert->informativeText(), "Are you sure you want to delete this procedure? This action cannot be undone.");
}

TEST(SidebarSections, HistoryRowAndFilterBar)
{
    QueryHistoryEntryViewModel entry;
    entry.query = QStringLiteral("DELETE FROM t\nWHERE id = 1");
    entry.queryType = QueryType::delete_;
    entry.querySource = QuerySource::filterQuery;
    // Zero is a real result and not a missing one, so the metadata must still say "0 rows".
    entry.rowsAffected = 0;
    entry.wasSuccessful = false;
    entry.wasSanitized = true;
    entry.executedAt = QDateTime::currentDateTime();
    QString rerun;
    QueryHistoryRow row(entry, [&rerun](const QString &query) { rerun = query; });
    // The order is part of the contract: the statement's kind, then "Sanitized", then "Failed".
    EXPECT_EQ(row.badges(), (QList<QueryHistoryRow::Badge>{{"trash", "DELETE"}, {"eye.slash", "Sanitized"}, {"exclamationmark.triangle", "Failed"}}));
    EXPECT_EQ(row.metadata(), (QStringList{"0 rows", "Filter Query"}));
    EXPECT_FALSE(row.errorLine()) << "no message, no error line";
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so rerun is already set on the next line. The row was never
    // shown and needs no window for this. The query arrives with its line break intact.
    QApplication::sendEvent(&row, &doubleClick);
    EXPECT_EQ(rerun, entry.query);

    QueryHistoryFilterBar bar;
    int clears = 0;
    bar.onClearHistory = [&clears] { ++clears; };
    EXPECT_EQ(bar.filterButton()->text(), "Filter");
    // The menu is built anew for each choice, because its entries depend on the current filters.
    // The result is false when no entry has that title, which is how the test finds out that
    // "Clear Filters" is absent.
    const auto choose = [&bar](const QString &title) {
        std::unique_ptr<QMenu> menu(bar.makeFilterMenu());
        for (QAction *action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose("SELECT"));
    ASSERT_TRUE(choose("DDL"));
    ASSERT_TRUE(choose("SQL Editor"));
    // Each chosen query type counts separately: SELECT, DDL and the SQL Editor source make 3.
    EXPECT_EQ(bar.filters().activeFilterCount(), 3);
    ASSERT_TRUE(choose("Successful Only"));
    // Success and failure share one optional flag, so the second choice replaces the first. The
    // count goes from 3 to 4, not to 5.
    ASSERT_TRUE(choose("Failed Only"));
    EXPECT_EQ(bar.filters().showSuccessOnly, std::optional<bool>(false));
    EXPECT_EQ(bar.filterButton()->text(), "Filter (4)");
    // Search text is no part of clearing: the two blanks survive "Clear Filters". Blank text does
    // not count as an active filter either, so hasActiveFilters() is false while the text is still
    // there.
    bar.searchField()->setText("  ");
    ASSERT_TRUE(choose("Clear Filters"));
    EXPECT_FALSE(bar.filters().hasActiveFilters());
    EXPECT_EQ(bar.filters().searchText, "  ");
    EXPECT_FALSE(choose("Clear Filters"));
    bar.clearHistoryButton()->click();
    EXPECT_EQ(clears, 1);
}

// The history of the connected database only, under its day, with its menu; delete reloads.
TEST_F(FakeSections, HistoryListsTheConnectedDatabasesEntries)
{
    open(DatabaseType::postgres);
    QueryHistoryService *history = instance->queryHistoryService();
    ASSERT_NE(history, nullptr);
    // Each entry is awaited before the next is written, which gives the newest-first order
    // something to rest on.
    const auto seed = [&](const QString &statement, const QString &database, std::optional<QString> table) {
        const QueryHistoryRecord record{.statement = statement,
                                        .source = QuerySource::sqlEditor,
                                        .databaseType = DatabaseType::postgres,
                                        .databaseName = database,
                                        .schemaName = QString("public"),
                                        .tableName = table,
                                        .executionDurationMs = qint64(12)};
        awaitTask(QueryHistoryRecorder::record(history, record));
    };
    seed("SELECT 1", "main", std::nullopt);
    seed("SELECT * FROM orders", "main", QString("orders"));
    seed("SELECT 2", "other", std::nullopt);
    auto *list = new QueryHistoryListViewController(instance, *instance->environment().notifications, &window);
    layout->addWidget(list);
    // Three rows are one day header and the two entries of "main". The entry of "other" is stored
    // but must not be listed.
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 3; })) << "the history is read on its worker";
    EXPECT_EQ(list->rows().at(0), (QueryHistoryListViewController::Row{true, "Today"}));
    EXPECT_EQ(list->entriesById().size(), 2);
    // An entry row carries its id as text, and that id looks the entry up in entriesById(). A
    // header row carries its title in the same field.
    EXPECT_EQ(list->entriesById().value(list->rows().at(1).text).query, "SELECT * FROM orders") << "newest first";
    EXPECT_EQ(list->makeContextMenu(0), nullptr) << "headers have no menu";

    std::unique_ptr<QMenu> menu(list->makeContextMenu(1));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? "-" : action->text());
    // "Open Table" appears because this entry was recorded with a table name.
    EXPECT_EQ(titles, (QStringList{"Copy Query", "Load in Editor", "-", "Open Table: orders", "-", "Delete"}));
    menu->actions().first()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "SELECT * FROM orders");
    list->rowClicked(1);
    list->rowClicked(1);
    EXPECT_EQ(instance->tabs().size(), 2) << "each click opens its own editor";
    // The menu was made before the two clicks and still acts on its own entry. The list is already
    // shorter when trigger() returns, so no wait is needed.
    menu->actions().last()->trigger();
    EXPECT_EQ(list->entriesById().size(), 1);

    instance->databaseService()->setConnectedDatabase(DatabaseWrapper{QStringLiteral("other")});
    // The size was 1 before the switch as well, so the query text is what proves the reload. The
    // size test comes first to keep begin() from being read on an empty list, which can occur in
    // between.
    ASSERT_TRUE(waitUntil([&] { return list->entriesById().size() == 1 && list->entriesById().begin()->query == "SELECT 2"; }, 5000));
    std::unique_ptr<QMenu> last(list->makeContextMenu(1));
    last->actions().last()->trigger();
    EXPECT_TRUE(list->emptyStateLabel()->isVisible());
    EXPECT_EQ(list->emptyStateLabel()->text(), "No queries yet");
}

// A screen reader hears each history row as the row shows it: its statement cut to the row's
// width as it is drawn (and cut anew when the row widens), a failed run said to have failed, and
// when it ran with a failure's message as the row's description.
TEST_F(FakeSections, HistoryRowsAreNamedByTheirStatementAsItIsDrawn)
{
    open(DatabaseType::postgres);
    QueryHistoryService *history = instance->queryHistoryService();
    ASSERT_NE(history, nullptr);
    // Thirty column names make a statement too long for the row at 320 and at 640 points, so it
    // has to be cut at both widths.
    QStringList columns;
    for (int column = 1; column <= 30; ++column)
        columns.append(QStringLiteral("column_%1").arg(column));
    const QString wide = "SELECT " + columns.join(", ") + " FROM orders";
    const struct {
        QString statement;
        std::optional<QString> failure;
    } seeds[] = {{wide, std::nullopt}, {"SELECT * FROM missing", QString("relation \"missing\" does not exist")},
                 {"SELECT 1", std::nullopt}};
    for (const auto &seed : seeds)
        awaitTask(QueryHistoryRecorder::record(history, QueryHistoryRecord{.statement = seed.statement,
                                                                           .databaseName = QString("main"),
                                                                           .executionDurationMs = qint64(12),
                                                                           .wasSuccessful = !seed.failure,
                                                                           .errorMessage = seed.failure}));
    auto *list = new QueryHistoryListViewController(instance, *instance->environment().notifications, &window);
    layout->addWidget(list);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 4; }));
    OutlinePage::settle();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list->tableView());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->childCount(), 4);
    // The accessible children count the day header too, so child numbers equal list rows: 0 is
    // "Today" and 3 is the wide statement, seeded first and therefore oldest.
    const auto heard = [&](int row, QAccessible::Text text) { return reader->child(row)->text(text); };
    EXPECT_EQ(heard(0, QAccessible::Name), "Today");
    EXPECT_EQ(heard(1, QAccessible::Name), "SELECT 1") << "newest first";
    EXPECT_EQ(heard(2, QAccessible::Name), "Failed: SELECT * FROM missing");
    EXPECT_TRUE(heard(2, QAccessible::Description).endsWith(". relation \"missing\" does not exist"))
        << heard(2, QAccessible::Description).toStdString();
    EXPECT_TRUE(heard(1, QAccessible::Description).endsWith(" · 12ms")) << heard(1, QAccessible::Description).toStdString();

    // The wide statement, cut where the row cuts it: a beginning of it that fits the row's text.
    const QFontMetrics callout(ViewStyle::font(TextStyle::callout));
    // The last character is the ellipsis, so it is chopped off before the rest is compared with
    // the statement's beginning. The width is measured with the ellipsis, against the row's width
    // less 16 points. The length is returned so that two window sizes can be compared.
    const auto expectCutToFit = [&](const char *when) {
        const QString name = heard(3, QAccessible::Name);
        EXPECT_TRUE(name.endsWith(u'…')) << when << ": " << name.toStdString();
        EXPECT_TRUE(wide.startsWith(name.chopped(1))) << when << ": " << name.toStdString();
        EXPECT_LE(callout.horizontalAdvance(name), list->tableView()->visualRect(list->tableView()->model()->index(3, 0)).width() - 16)
            << when << ": " << name.toStdString();
        return name.size();
    };
    const qsizetype narrow = expectCutToFit("320 points wide");
    window.resize(640, 500);
    // Waiting for the viewport makes sure the second name is read at the new width. The margin of
    // 20 characters below rules out a gain of only a letter or two.
    ASSERT_TRUE(waitUntil([&] { return list->tableView()->viewport()->width() > 600; }));
    EXPECT_GT(expectCutToFit("640 points wide"), narrow + 20) << "a wider row shows more of the statement";
}

// A script of tens of MB is one entry: the list opens beside it with the window answering, draws
// and names its row from the statement's beginning, and still hands the whole text on when the
// entry is copied or opened again.
TEST_F(FakeSections, HistoryListOpensBesideAFortyMegabyteEntryWithTheWindowAnswering)
{
    open(DatabaseType::postgres);
    QueryHistoryService *history = instance->queryHistoryService();
    ASSERT_NE(history, nullptr);
    // The entries are encrypted and inserted directly, not through the recorder, so that each can
    // have its own execution time.
    const QByteArray key = awaitTask(history->historyKey()).value();
    QString script;
    // The loop stops at the first length of 40,000,000 or more. One line is about 32 characters,
    // so the overshoot fits in the reserve and the string never has to move while it grows.
    script.reserve(40'100'000);
    for (int i = 0; script.size() < 40'000'000; ++i)
        script += QStringLiteral("INSERT INTO t VALUES (%1);\n").arg(i);
    const QDateTime now = QDateTime::currentDateTime();
    // The ages of 30, 20 and 10 seconds put the script between two short entries. Newest first,
    // that gives the header at row 0, "SELECT 2" at 1, the script at 2 and "SELECT 1" at 3.
    for (const auto &[statement, secondsAgo] : {std::pair{QString("SELECT 1"), 30}, {script, 20}, {QString("SELECT 2"), 10}}) {
        QueryHistoryEntry entry = QueryHistoryEntry::make(
            history->connectionKeychainId(), QueryHistoryService::encryptQuery(statement, key), QueryType::insert,
            QuerySource::sqlEditor, "postgres", QString("main"), std::nullopt, std::nullopt, 12, 1, true, std::nullopt, false);
        entry.executedAt = now.addSecs(-secondsAgo);
        ASSERT_TRUE(history->insert(entry));
    }

    // Measuring starts only after the script has been built, encrypted and inserted, all of which
    // would hold up the main thread by themselves.
    MainThreadHeartbeat heartbeat;
    auto *list = new QueryHistoryListViewController(instance, *instance->environment().notifications, &window);
    layout->addWidget(list);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 4; }, 30000));
    OutlinePage::settle();
    // Grabbing the viewport forces a real paint, so the cost of drawing the long entry is part of
    // the measurement.
    list->tableView()->viewport()->grab();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list->tableView());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->childCount(), 4);
    const QString name = reader->child(2)->text(QAccessible::Name);
    const QString tip = list->tableView()->model()->index(2, 0).data(Qt::ToolTipRole).toString();
    std::unique_ptr<QMenu> menu(list->makeContextMenu(2));
    ASSERT_NE(menu, nullptr);
    menu->actions().first()->trigger();
    list->rowClicked(2);
    // The gap is read before the checks below, because comparing strings of 40 million characters
    // takes main-thread time that is not the list's.
    const qint64 longestGap = heartbeat.longestGapMs();

    EXPECT_LT(longestGap, 200) << "the main thread stood still";
    EXPECT_EQ(reader->child(1)->text(QAccessible::Name), "SELECT 2") << "newest first";
    EXPECT_EQ(reader->child(3)->text(QAccessible::Name), "SELECT 1");
    EXPECT_TRUE(name.endsWith(u'…')) << name.toStdString();
    EXPECT_GT(name.size(), 10) << name.toStdString();
    // The name is a single line, with line breaks turned into blanks, so the script's beginning
    // gets the same treatment before the comparison. The first 200 characters are enough for a
    // name cut to this narrow row.
    EXPECT_TRUE(script.left(200).replace(u'\n', u' ').startsWith(name.chopped(1))) << name.toStdString();
    EXPECT_TRUE(script.startsWith(tip.chopped(3))) << "the tool tip shows the statement's beginning";
    EXPECT_LT(tip.size(), 10'000);
    // A plain comparison inside EXPECT_TRUE keeps a failure short. EXPECT_EQ would print both
    // scripts in full.
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == script) << "the copy is the whole statement";
    ASSERT_FALSE(instance->tabs().isEmpty());
    const std::optional<QString> opened = instance->tabs().last()->initialQuery();
    EXPECT_TRUE(opened && *opened == script) << "the editor gets the whole statement";
}

} // namespace
