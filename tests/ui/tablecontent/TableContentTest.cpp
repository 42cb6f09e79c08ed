/*
 * Checks one TableContentViewController in a window of its own: its filter bar, grid, floating
 * bar, focus and alerts. A test changes the fake data source or the tab, posts a notification or
 * works a control, and then reads the layout and the reloads, saves and alerts that were recorded.
 * Rows arrive when the test calls setState, and a save stays open until the test sets
 * saveFinished. The stack also holds an empty widget; making it current takes the tab off the
 * screen.
 */
#include "app/DocumentViewController.h"
#include "drivers/DatabaseDriverFactory.h"
#include "support/BothAppearances.h"
#include "support/FakeTableDataSource.h"
#include "support/FloatingBarGeometry.h"
#include "ui/tablecontent/FloatingBarContainer.h"
#include "support/ShellTestFixture.h"
#include "support/SyntheticInput.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/grid/FilterBar.h"
#include "ui/rightpanel/RightSidebarContainerViewController.h"
#include "ui/tabs/TabBarView.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/TableCellEditor.h"
#include "ui/kit/IconButton.h"
#include "ui/tableactions/FloatingActionBar.h"
#include "model/DatabaseTab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <functional>

namespace {

// The table content of one tab inside a window of its own.
class TableContent : public ShellTest {
protected:
    // Leaves every test with the tab on screen and its first load requested but not answered,
    // which is the starting point the reload counts rely on.
    void SetUp() override
    {
        ShellTest::SetUp();
        home = WindowController::showOrOpenHomeWindow(environment, interface);
        tab = new DatabaseTab(QStringLiteral("orders"), DatabaseTab::TabType::browse);
        data = new FakeTableDataSource;
        TableContentViewController::Context context;
        context.environment.application = &environment;
        context.databaseType = DatabaseType::postgres;
        context.isActiveWindow = &TitlebarTabsWindow::isActiveWindowPage;
        // Reads the member at each call, so a test can take the connection away and give it back
        // after the controller is built.
        context.isConnectionReady = [this] { return ready; };
        // Forwards to the filterTextOf member at each call. A test can therefore replace that
        // function later; a copy handed over here would keep the first one for good.
        context.filterText = [this](const QList<FilterCondition> &conditions, const QString &table,
                                    const std::optional<QString> &schema, const QList<DatabaseSchemaInfo> &columns) {
            return filterTextOf(conditions, table, schema, columns);
        };
        host = new QStackedWidget;
        controller = new TableContentViewController(tab, data, context);
        other = new QWidget;
        // The first widget added to a QStackedWidget becomes its current one, so the controller is
        // on screen and the empty widget is not.
        host->addWidget(controller);
        host->addWidget(other);
        home->existingWindow()->setContentWidget(host);
        home->existingWindow()->raiseAndActivate();
        controller->resize(900, 600);
        QApplication::processEvents();
        alerts.clear();
        // Keeps each alert as "title: message" in place of a dialog, which would hold up the test.
        // The controller was given the environment by pointer, so a function set now still reaches
        // it.
        environment.presentAlert = [this](QWidget *, const QString &title, const QString &message) {
            alerts.append(title + QStringLiteral(": ") + message);
            return true;
        };
    }
    // The controller has to go before the data source and the tab it works on, and before the base
    // fixture takes down the environment it points to.
    void TearDown() override
    {
        delete controller;
        delete data;
        delete tab;
        ShellTest::TearDown();
    }

    // The tab at the width a 1200-point window leaves it beside the sidebar, its first page shown
    // and laid out; gives the floating bar.
    FloatingBarContainer *showFirstPageAtWindowWidth()
    {
        // A fixed size keeps the layout from choosing another width, so the wait below can compare
        // with the exact number.
        host->setFixedSize(854, 800);
        data->pendingChanges = 0;
        data->setState(TableListViewState::loaded(sampleResult(3)));
        // The bar can exist before the new width has reached the controller, so both are waited
        // for. Null tells the caller that one of them never came.
        if (!waitUntil([&] { return controller->floatingBarHostingView() && controller->width() == 854; }))
            return nullptr;
        // Gives the tracker a record for each of the three rows: row 0 is id 1, row 1 is id 2 and
        // row 2 is id 3. Edits and deletions are then tracked by row.
        QList<std::optional<DatabaseRecordID>> page;
        for (int id = 1; id <= 3; ++id)
            page.append(DatabaseRecordID{"id", DatabaseValue::makeInt(id)});
        data->tracker.setPage(page);
        // The tab is laid out once more after it appeared, when its filter bar settled: past that,
        // only the bar's own placement follows its changes.
        runTimersStartedWithin(250);
        return controller->floatingBarHostingView();
    }
    // A cell edited and another row deleted, as the grid reports them.
    void editACellAndDeleteARow()
    {
        data->tracker.trackCellModification(0, "name", QStringLiteral("edited"), QStringLiteral("Row 1"), "text");
        data->tracker.trackRowDeletion(1);
        // The count is a field of the fake and is kept in step by hand: one edited cell and one
        // deleted row make 2. It is set before dataChanged goes out, so a listener finds the
        // tracker and the count in agreement.
        data->pendingChanges = 2;
        emit data->dataChanged();
    }

    WindowController *home = nullptr;
    DatabaseTab *tab = nullptr;
    FakeTableDataSource *data = nullptr;
    QStackedWidget *host = nullptr;
    QWidget *other = nullptr;
    TableContentViewController *controller = nullptr;
    bool ready = true;
    QStringList alerts;
    // Writes "table:count" where a driver would write a query, for example "orders:2" for two
    // conditions on orders. That is enough to see that the right table and all the conditions
    // arrived.
    std::function<QString(const QList<FilterCondition> &, const QString &, const std::optional<QString> &,
                          const QList<DatabaseSchemaInfo> &)>
        filterTextOf = [](const QList<FilterCondition> &conditions, const QString &table, const std::optional<QString> &,
                          const QList<DatabaseSchemaInfo> &) { return QStringLiteral("%1:%2").arg(table).arg(conditions.size()); };
};

TEST_F(TableContent, FilterBarHeightsFollowTheBuilder)
{
    EXPECT_EQ(controller->filterBarView(), nullptr) << "no bar without an active condition";
    data->setFilterConditions({FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("id"),
                                                     FilterOperator::equals, QStringLiteral("   "))});
    QApplication::processEvents();
    EXPECT_EQ(controller->filterBarView(), nullptr) << "a value of blanks is not active";

    struct Case {
        int rows;
        qreal height;
    };
    // One row takes 44 and each further row adds 36: two rows give 44 + 36 = 80, three give 80 +
    // 36 = 116.
    for (const Case &c : {Case{1, 44}, Case{2, 80}, Case{3, 116}}) {
        QList<FilterCondition> conditions;
        // The first condition opens the where clause and the later ones are joined to it with
        // "and". The values are "0", "1" and "2", never blank, so every condition counts as
        // active.
        for (int i = 0; i < c.rows; ++i)
            conditions.append(FilterCondition::make(i ? FilterConjunction::and_ : FilterConjunction::whereClause,
                                                    QStringLiteral("id"), FilterOperator::equals, QString::number(i)));
        data->setFilterConditions(conditions);
        // The bar is already there from the second case on, so its presence alone proves nothing.
        // The number of rows tells when it has taken over the new conditions.
        waitUntil([&] { return controller->filterBarView() && controller->filterBarView()->rowViewCount() == c.rows; });
        ASSERT_NE(controller->filterBarView(), nullptr);
        EXPECT_TRUE(controller->filterBarView()->showFilterBuilder());
        EXPECT_EQ(controller->filterBarHeight(), c.height) << c.rows;
        // The bar takes its height from the top and the content gets all that is left at full
        // width. In a controller 600 high with two rows, the content starts at 80 and is 520 high.
        const int w = controller->width(), h = controller->height();
        EXPECT_EQ(controller->contentArea()->geometry(), QRect(0, int(c.height), w, h - int(c.height)));
    }
    // Hiding closes the builder but keeps the bar, and the same object is shown again further
    // down; only the height it asks for drops to 0.
    controller->filterBarView()->hide(false);
    EXPECT_EQ(controller->filterBarHeight(), 0) << "a closed builder gives its space back";
    EXPECT_EQ(controller->contentArea()->height(), controller->height());
    // Less room than a single filter row needs. Plain subtraction would give the content 20 - 44 =
    // -24, so the height has to stop at 0.
    host->setFixedHeight(20);
    QApplication::processEvents();
    controller->filterBarView()->show();
    // If the controller had not really become smaller than the bar, the check below would prove
    // nothing, so this one ends the test.
    ASSERT_LT(controller->height(), 44);
    EXPECT_EQ(controller->contentArea()->height(), 0) << "never negative";
}

TEST_F(TableContent, ToggleNotificationOpensTheBarOfItsTabOnly)
{
    // A freshly made id belongs to no tab. The effect of both posts is read without running the
    // event loop, since the controller answers inside the post.
    app.notifications.post(AppNotification::toggleFilterBuilder,
                           {{AppNotification::Key::tabID, QVariant::fromValue(QUuid::createUuid())}});
    EXPECT_EQ(controller->filterBarView(), nullptr);
    app.notifications.post(AppNotification::toggleFilterBuilder,
                           {{AppNotification::Key::tabID, QVariant::fromValue(tab->id())}});
    ASSERT_NE(controller->filterBarView(), nullptr);
    EXPECT_TRUE(controller->filterBarView()->showFilterBuilder());
    // A builder opened without conditions takes as much room as one with a single row.
    EXPECT_EQ(controller->filterBarHeight(), 44);
}

TEST_F(TableContent, ApplyingAFilterReloadsTheFirstPage)
{
    app.notifications.post(AppNotification::toggleFilterBuilder,
                           {{AppNotification::Key::tabID, QVariant::fromValue(tab->id())}});
    FilterBar *bar = controller->filterBarView();
    ASSERT_NE(bar, nullptr);
    // Drops the load made when the tab first appeared, so that the list holds only what the filter
    // causes.
    data->reloads.clear();
    // Calls the callback the controller put on the bar, with a finished text. No condition is
    // turned into a query here; what is tested is what the controller does with the result.
    bar->onApplyFilter(QStringLiteral("\"id\" = 1"));
    EXPECT_EQ(data->activeFilter, QStringLiteral("\"id\" = 1"));
    ASSERT_EQ(data->reloads.size(), 1);
    // The whole operation is compared, so a change to any of its fields fails here. The page goes
    // back to 1 because a page reached earlier may not exist in the filtered result, and the
    // table's schema is not read again.
    EXPECT_EQ(data->reloads[0], TableDataSource::LoadOperation(TableDataSource::PageReload{
                                    .skipNextRealtimeEvent = true,
                                    .force = true,
                                    .includeSchema = false,
                                    .page = 1,
                                    .pageSize = 300,
                                    .filter = QStringLiteral("\"id\" = 1")}));
    // An empty text means that there is no filter. It is stored as nullopt and not as an empty
    // string, and the reload has to carry the same.
    bar->onApplyFilter(QString());
    EXPECT_EQ(data->activeFilter, std::nullopt);
    EXPECT_EQ(data->reloads.last(), TableDataSource::LoadOperation(TableDataSource::PageReload{
                                        .skipNextRealtimeEvent = true,
                                        .force = true,
                                        .includeSchema = false,
                                        .page = 1,
                                        .pageSize = 300,
                                        .filter = std::nullopt}));
    // The bar leaves the writing to the context's filterText and passes its own table along; with
    // no conditions the fixture's function gives "orders" and 0.
    EXPECT_EQ(bar->generateFilterQuery({}), QStringLiteral("orders:0"));
}

// The filter bar's text is written with the table's columns as the grid holds them, so a boolean
// column's value is the engine's boolean; a value that names none is told, and the rows shown stay
// those of the filter applied before.
TEST_F(TableContent, AFilterOnABooleanColumnIsWrittenFromTheTablesSchema)
{
    // Puts the driver's own writer in place of the fixture's short one. The context still names
    // postgres, but the text depends only on the type given here, hence the MySQL backquotes in
    // the expected query.
    filterTextOf = [](const QList<FilterCondition> &conditions, const QString &table, const std::optional<QString> &schema,
                      const QList<DatabaseSchemaInfo> &columns) {
        return DatabaseDriverFactory::filterText(DatabaseType::mysql, conditions, table, schema, columns);
    };
    // MySQL keeps its BOOLEAN columns as tinyint(1), so a filter on this column has to compare
    // with TRUE or FALSE and not with a quoted text.
    DatabaseSchemaInfo flag;
    flag.columnName = QStringLiteral("flag");
    flag.dataType = QStringLiteral("tinyint");
    flag.formatType = QStringLiteral("tinyint(1)");
    data->schema = DatabaseSchemaResult{};
    data->schema->columns = {flag};
    app.notifications.post(AppNotification::toggleFilterBuilder,
                           {{AppNotification::Key::tabID, QVariant::fromValue(tab->id())}});
    FilterBar *bar = controller->filterBarView();
    ASSERT_NE(bar, nullptr);
    data->reloads.clear();
    // The condition goes in as the builder would hold it and applyFilter writes the text, so this
    // covers the whole way from the condition to the reload.
    bar->conditions = {FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("flag"), FilterOperator::equals,
                                             QStringLiteral("true"))};
    bar->applyFilter();
    const QString flagged = QStringLiteral("SELECT * FROM `orders` WHERE `flag` = TRUE");
    EXPECT_EQ(data->activeFilter, flagged);
    ASSERT_EQ(data->reloads.size(), 1);

    // Only the value changes; the column and the operator stay. The filter and the reload count
    // are read after the alert has come, and both must be as the first filter left them.
    bar->conditions[0].value = QStringLiteral("maybe");
    bar->applyFilter();
    EXPECT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Operation Failed: The filter on flag cannot be applied: flag holds booleans, "
                                                 "so its value must be true or false (t or f, yes or no, on or off, 1 or 0), not \"maybe\"")});
    EXPECT_EQ(data->activeFilter, flagged);
    EXPECT_EQ(data->reloads.size(), 1) << "nothing read for a refused filter";
}

// A page read with other terms (a filter, a sort, another page) shows from its first row; the same
// page read again, as after a save, stays where the user scrolled.
TEST_F(TableContent, ANewPageOrResultShowsFromItsFirstRow)
{
    struct Case {
        const char *change;
        std::function<void(FakeTableDataSource &)> apply;
        bool showsFirstRow;
    };
    // The last case changes nothing and is the one that must keep its place; without it, a grid
    // that jumps to the top on every load would pass.
    const Case cases[] = {
        {"a filter applied", [](FakeTableDataSource &d) { d.activeFilter = QStringLiteral("\"id\" > 100"); }, true},
        {"a sort", [](FakeTableDataSource &d) { d.sort = QStringLiteral("name"); }, true},
        {"the next page", [](FakeTableDataSource &d) { d.page.page = 2; }, true},
        {"the same page again", [](FakeTableDataSource &) { }, false},
    };
    for (const Case &c : cases) {
        // Takes back what the case before changed. The first result is then read with default
        // terms, and the second differs from it by this case's change alone.
        data->activeFilter.reset();
        data->sort.reset();
        data->page = {};
        data->setState(TableListViewState::loaded(sampleResult(300)));
        QApplication::processEvents();
        ASSERT_NE(controller->coordinator(), nullptr);
        QScrollBar *scroll = controller->coordinator()->tableView()->verticalScrollBar();
        // Starting half way down keeps the two outcomes apart: back at 0, or still scrolled. The
        // assert makes sure that the rows do not all fit on the screen, where the position would
        // be 0 in any case.
        scroll->setValue(scroll->maximum() / 2);
        ASSERT_GT(scroll->value(), 0) << c.change;

        c.apply(*data);
        data->setState(TableListViewState::loading());
        // One row fewer than before, so the result has really changed. If the place is kept, it is
        // because the terms are the same and not because the rows are. The loading state in
        // between is what a real read goes through as well.
        data->setState(TableListViewState::loaded(sampleResult(299)));
        QApplication::processEvents();
        EXPECT_EQ(scroll->value() == 0, c.showsFirstRow) << c.change << ": scrolled to " << scroll->value();
    }
}

TEST_F(TableContent, LoadsOnlyOnScreenWithAReadyConnection)
{
    // The fixture has already shown the tab, and no rows have been delivered since. The one
    // recorded load is therefore still running, which is why the readiness call below must not
    // start another.
    ASSERT_TRUE(controller->hasAppeared());
    ASSERT_EQ(data->reloads.size(), 1) << "the first appearance loads";
    controller->connectionReadinessChanged();
    QApplication::processEvents();
    EXPECT_EQ(data->reloads.size(), 1) << "a running load is not doubled";
    // The stack hides the controller inside this call, so the checks can follow without running
    // the event loop.
    host->setCurrentWidget(other);
    EXPECT_FALSE(controller->hasAppeared());
    EXPECT_FALSE(data->loading) << "leaving the screen cancels the load";
    EXPECT_GE(data->realtimeCancels, 1);
    // The connection goes away while the tab is hidden. A load needs both a tab on screen and a
    // ready connection: coming back gives only the first, and the readiness call then supplies the
    // second and starts it.
    ready = false;
    host->setCurrentWidget(controller);
    EXPECT_EQ(data->reloads.size(), 1) << "not ready: nothing is fetched";
    ready = true;
    controller->connectionReadinessChanged();
    QApplication::processEvents();
    EXPECT_EQ(data->reloads.size(), 2);
}

TEST_F(TableContent, TheGridKeepsCachedRowsWhileLoadingAndViewModesSwitch)
{
    // The loading state brings no rows of its own; the three shown meanwhile come from the cached
    // result, and the five of the loaded state then replace them.
    data->cached = sampleResult(3);
    data->setState(TableListViewState::loading());
    QApplication::processEvents();
    ASSERT_NE(controller->coordinator(), nullptr);
    EXPECT_EQ(controller->coordinator()->totalCount(), 3);
    data->setState(TableListViewState::loaded(sampleResult(5)));
    QApplication::processEvents();
    EXPECT_EQ(controller->coordinator()->totalCount(), 5);

    tab->setViewMode(DatabaseTab::ViewMode::schema);
    QApplication::processEvents();
    // The coordinator belongs to the grid, so null means that no grid is shown. Other tests wait
    // for it to come or go for the same reason.
    EXPECT_EQ(controller->coordinator(), nullptr) << "a mode view replaces the grid";
    EXPECT_EQ(controller->currentContentView()->objectName(), QStringLiteral("SchemaModeView"));
    controller->toggleViewMode();
    QApplication::processEvents();
    EXPECT_EQ(tab->viewMode(), DatabaseTab::ViewMode::content);
    EXPECT_NE(controller->coordinator(), nullptr);
    // The toggle is no plain swap of two modes: schema goes to content, but definition goes to
    // schema.
    tab->setViewMode(DatabaseTab::ViewMode::definition);
    controller->toggleViewMode();
    EXPECT_EQ(tab->viewMode(), DatabaseTab::ViewMode::schema);
}

// Whatever the bar shows, it sits at its own size centred over the content's bottom, with every
// control inside the content: it grows with its buttons and shrinks back when they go.
TEST_F(TableContent, TheFloatingBarStaysCentredInsideTheContentAsItsButtonsChange)
{
    FloatingBarContainer *container = showFirstPageAtWindowWidth();
    ASSERT_NE(container, nullptr);
    FloatingActionBar *bar = container->bar();

    // Takes the geometry anew at each call, because it is asked repeatedly while the bar is still
    // being moved into place.
    const auto centredAtItsSize = [&] {
        return sitsCentredAtItsSize(*container, controller->contentArea()->geometry(), FloatingBarContainer::bottomPadding);
    };
    struct Case {
        const char *change;
        std::function<void()> apply;
        QStringList buttons;
    };
    // The cases run in this order on one bar, and each starts from the state the one before left.
    // The buttons grow from two to five, change a label during the save, and shrink back to two.
    const Case cases[] = {
        {"the first page shown", [] {}, {"New Row", "Structure"}},
        {"a cell edited and a row deleted", [&] { editACellAndDeleteARow(); },
         {"New Row", "Restore Deleted", "Discard", "Commit", "Structure"}},
        {"the commit saving", [&] { data->setProcessingUpdates(true); },
         {"New Row", "Restore Deleted", "Discard", "Saving…", "Structure"}},
        {"the commit done",
         [&] {
             // The tracker and the count are emptied before the processing flag drops, so that
             // nothing is pending any more when the bar hears that the save is over.
             data->tracker.clearModifications({RowModificationType::update, RowModificationType::delete_});
             data->pendingChanges = 0;
             data->setProcessingUpdates(false);
         },
         {"New Row", "Structure"}},
        {"the rows being counted",
         [&] {
             // The page info is a plain field, so the signal has to be sent by hand. The buttons
             // stay the same in this case; what matters is that the bar keeps its place and size.
             data->page.isCounting = true;
             emit data->pageInfoChanged();
         },
         {"New Row", "Structure"}},
        {"the AI search open", [&] { bar->setMode(FloatingActionBar::Mode::aiSearch); }, {}},
        {"the AI search closed", [&] { bar->setMode(FloatingActionBar::Mode::normal); }, {"New Row", "Structure"}},
    };
    for (const Case &c : cases) {
        c.apply();
        QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
        // Hidden buttons are dropped first, since their position means nothing. The rest are
        // sorted from left to right, because findChildren does not follow the order on screen.
        buttons.removeIf([&](QPushButton *button) { return !button->isVisibleTo(bar); });
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        QStringList shown;
        for (QPushButton *button : buttons)
            shown.append(button->text());
        EXPECT_EQ(shown, c.buttons) << c.change;
        // The buttons follow a change at once, but the container is placed again later by the
        // event loop, so its geometry is waited for. The search for controls outside the content
        // comes after that, when the geometry is final.
        EXPECT_TRUE(waitUntil(centredAtItsSize)) << c.change << ": the bar at " << container->geometry().x() << ","
                                                 << container->geometry().width() << " for a size hint of "
                                                 << container->sizeHint().width();
        EXPECT_EQ(controlsOutside(*container, controller->contentArea()->geometry()), QStringList()) << c.change;
    }
}

TEST_F(TableContent, TheFloatingBarAfterADeletionRendersInBothAppearances)
{
    FloatingBarContainer *container = showFirstPageAtWindowWidth();
    ASSERT_NE(container, nullptr);
    editACellAndDeleteARow();
    // The pixel positions below are taken from the bar's frame, so the pictures must wait until it
    // has stopped moving.
    ASSERT_TRUE(waitUntil([&] {
        return sitsCentredAtItsSize(*container, controller->contentArea()->geometry(), FloatingBarContainer::bottomPadding);
    }));
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Lets the change of colours reach the widgets before the picture is taken; otherwise the
        // dark pass could still show light ones.
        settle();
        // The frame and the mapped symbols are used as pixel positions in this image. That holds
        // at a scale factor of 1; at 2 the image would have twice as many pixels each way.
        const QImage image = controller->grab().toImage();
        // The plate between the bar's rounded ends, left of its first control, wears the control
        // background; the Filter and AI Search symbols at its right end are drawn.
        const QRect frame = container->geometry();
        EXPECT_EQ(image.pixelColor(frame.left() + 6, frame.center().y()).rgb(),
                  SystemColors::color(SystemColor::controlBackground, dark).rgb()) << dark;
        for (IconButton *symbol : {container->bar()->filterButton(), container->bar()->aiSearchButton()}) {
            const QRect drawn(symbol->mapTo(controller, QPoint(0, 0)), symbol->size());
            // An empty button shows only its flat background. More than two colours need a symbol
            // with smoothed edges on top of it.
            EXPECT_GT(renderedColourCount(image.copy(drawn)), 2) << symbol->tooltipText().toStdString() << " " << dark;
        }
        // The saved picture takes in 8 pixels around the bar, and the test also fails when it
        // cannot be written.
        EXPECT_TRUE(image.copy(frame.adjusted(-8, -8, 8, 8)).save(appearancePicturePath("floating-bar-after-deletion", dark)));
    }
}

TEST_F(TableContent, CommitWhileSavingStartsNoSecondSave)
{
    waitUntil([&] { return controller->floatingBarHostingView() != nullptr; });
    FloatingBarContainer *bar = controller->floatingBarHostingView();
    ASSERT_NE(bar, nullptr);
    // This save stays open because saveFinished is not set, so the next call arrives while it is
    // running and must not reach the data source.
    bar->commitModifications();
    EXPECT_TRUE(data->isProcessingUpdates());
    bar->commitModifications();
    EXPECT_EQ(data->saveCalls, 1);
    data->saveFinished = true;
    EXPECT_TRUE(waitUntil([&] { return !data->isProcessingUpdates(); }));
    // saveFinished is still true, so this save may end right away; only the number of calls counts
    // here.
    bar->commitModifications();
    EXPECT_EQ(data->saveCalls, 2) << "a new commit after the save ends";
}

TEST_F(TableContent, CommitEndsAnOpenCellEditorAndLeavesTheGridItsKeys)
{
    data->setState(TableListViewState::loaded(sampleResult(3)));
    ASSERT_TRUE(waitUntil([&] { return controller->floatingBarHostingView() && controller->coordinator(); }));
    FloatingBarContainer *bar = controller->floatingBarHostingView();
    CustomTableView *grid = controller->coordinator()->tableView();
    // A widget has the focus only while its window is the active one, so the window comes first
    // and the grid second.
    QApplication::setActiveWindow(grid->window());
    grid->setFocus();
    ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));

    bar->commitModifications();
    EXPECT_TRUE(grid->hasFocus()) << "a grid with no editor open keeps the keys through a commit";
    data->saveFinished = true;
    ASSERT_TRUE(waitUntil([&] { return !data->isProcessingUpdates(); }));

    // Holds the next save open again, so that the pending edit can be read while the save is still
    // running.
    data->saveFinished = false;
    // Row 0, column 1 is the "name" cell that the tracker is asked about below. The text is set on
    // the field and never confirmed, so the commit itself has to end the editing to get at it.
    grid->enterEditMode(0, 1);
    TableCellEditor *editor = controller->coordinator()->cellEditor();
    ASSERT_TRUE(editor && editor->isEditing());
    editor->textField()->setText(QStringLiteral("typed"));
    bar->commitModifications();
    const CellModification *typed = data->tracker.cellModification(0, QStringLiteral("name"));
    ASSERT_NE(typed, nullptr) << "the open editor's text reaches the pending edits before the save lists them";
    EXPECT_EQ(typed->newValue, QStringLiteral("typed"));
    EXPECT_FALSE(editor->isEditing());
    data->saveFinished = true;
    EXPECT_TRUE(waitUntil([&] { return !data->isProcessingUpdates(); }));
}

TEST_F(TableContent, ASaveFailureWhileHiddenIsShownWhenTheTabReturns)
{
    host->setCurrentWidget(other);
    data->saveFailure = QStringLiteral("duplicate key");
    data->saveFinished = true;
    data->presentError(QStringLiteral("duplicate key"));
    QApplication::processEvents();
    // While the tab is hidden the error stays with the data source and its flag stays up. Coming
    // back shows the alert and lowers the flag, so the same failure is not told twice.
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(data->showingErrorAlert()) << "kept for later";
    host->setCurrentWidget(controller);
    EXPECT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Operation Failed: duplicate key")});
    EXPECT_FALSE(data->showingErrorAlert());

    // A failed load has the title "Error", while a failed operation has "Operation Failed". One
    // alert is already in the list, so the wait is for a second.
    data->setState(TableListViewState::error(QStringLiteral("relation does not exist")));
    EXPECT_TRUE(waitUntil([&] { return alerts.size() == 2; }));
    EXPECT_EQ(alerts[1], QStringLiteral("Error: relation does not exist"));
}

TEST_F(TableContent, CtrlEOnlyReactsOnTheTabOnScreen)
{
    // Hands the controller a key event directly, so the return value tells whether it took the
    // shortcut, whatever widget has the focus.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        return controller->handleViewModeShortcut(QKeyEvent(QEvent::KeyPress, Qt::Key_E, modifiers));
    };
    // An added Shift or Alt, or a missing Ctrl, must be refused. The mode checked after the
    // accepted press is schema, one step from content, so the refused ones did not switch it
    // either.
    EXPECT_FALSE(press(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(press(Qt::NoModifier));
    EXPECT_TRUE(press(Qt::ControlModifier));
    EXPECT_EQ(tab->viewMode(), DatabaseTab::ViewMode::schema);
    host->setCurrentWidget(other);
    EXPECT_FALSE(press(Qt::ControlModifier)) << "hidden behind another tab";
}

// The mode's button takes no focus from a click; the keys go to the view it shows, so the window's
// shortcuts keep working after Structure and Data.
TEST_F(TableContent, AClickOnStructureThenDataGivesTheGridTheKeys)
{
    data->setState(TableListViewState::loaded(sampleResult(3)));
    ASSERT_TRUE(waitUntil([&] { return controller->floatingBarHostingView() && controller->coordinator(); }));
    QApplication::setActiveWindow(controller->window());
    controller->coordinator()->tableView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return controller->coordinator()->tableView()->hasFocus(); }));
    // The button is looked up once, by the text it has now. The pointer is kept because the same
    // button reads "Data" after the switch and could no longer be found by this name.
    QPushButton *mode = nullptr;
    for (QPushButton *button : controller->floatingBarHostingView()->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Structure"))
            mode = button;
    ASSERT_NE(mode, nullptr);
    // Sent as mouse input and not through click(), which runs the button's action without the
    // mouse press that can move the focus in Qt.
    SyntheticInput::mouseClick(mode, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab->viewMode() == DatabaseTab::ViewMode::schema && !controller->coordinator(); }));
    // Any widget inside the structure view may have the focus. While the views are swapped there
    // may be none, hence the null check.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && controller->currentContentView()->isAncestorOf(QApplication::focusWidget()); }))
        << "the structure has the keys";
    ASSERT_EQ(mode->text(), QStringLiteral("Data"));
    SyntheticInput::mouseClick(mode, Qt::LeftButton);
    // The switch to the structure took the old grid away, so the coordinator and its table view
    // are asked for again; a pointer kept from before must not be used.
    ASSERT_TRUE(waitUntil([&] { return controller->coordinator() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return controller->coordinator()->tableView()->hasFocus(); }))
        << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// A relation the server never writes (a materialized view) offers no new row, paste or delete once
// its schema says so, also where its rows came before the schema.
TEST_F(TableContent, ARelationTheServerNeverWritesOffersNoNewRowPasteOrDelete)
{
    FloatingBarContainer *bar = showFirstPageAtWindowWidth();
    ASSERT_NE(bar, nullptr);
    // Kept to show later that the schema reaches the grid already on screen and does not get a new
    // one built.
    DataGridController *grid = controller->coordinator();
    ASSERT_NE(grid, nullptr);
    QPushButton *newRow = bar->bar()->newRecordButton();
    EXPECT_TRUE(newRow->isVisible()) << "a table's rows are written";
    EXPECT_TRUE(grid->handlesKeyCommand(CustomTableViewEditingDelegate::KeyCommand::addRow));

    DatabaseSchemaResult view;
    view.tableName = QStringLiteral("orders");
    view.isReadOnly = true;
    for (const char *name : {"id", "name"}) {
        DatabaseSchemaInfo column;
        column.columnName = QString::fromLatin1(name);
        column.dataType = QStringLiteral("text");
        column.isReadOnly = true;
        view.columns.append(column);
    }
    data->schema = view;
    // The schema is a plain field of the fake, so this state is what makes the controller read it.
    // The rows are again three; only the right to write them has changed.
    data->setState(TableListViewState::loaded(sampleResult(3)));
    EXPECT_TRUE(waitUntil([&] { return !newRow->isVisible(); })) << "New Row is offered";
    ASSERT_EQ(controller->coordinator(), grid);
    EXPECT_TRUE(waitUntil([&] { return grid->isReadOnly(); })) << "the grid takes the schema's word";
    EXPECT_FALSE(grid->handlesKeyCommand(CustomTableViewEditingDelegate::KeyCommand::addRow)) << "Add Row is offered";

    // Every other way in asks nothing of the data.
    newRow->click();
    // Asks for a new row by another way than the button, whose click() runs its action even when
    // it is hidden. The bar answers such a post later, not inside it.
    environment.notifications->post(AppNotification::addNewRecord, {{AppNotification::Key::tableName, QStringLiteral("orders")}});
    CustomTableView *table = grid->tableView();
    // Delete works on the selection, so without a selected row the key would have nothing to mark
    // and the check would prove nothing.
    table->selectRowAlone(0);
    SyntheticInput::keyClick(table, Qt::Key_Delete);
    environment.notifications->post(AppNotification::didRequestPaste,
                                    {{AppNotification::Key::tableView, QVariant::fromValue<QObject *>(table)}});
    // The requests above may only be queued by now. The counts would be 0 at this point in any
    // case, and mean something only once the queue has run.
    runQueuedEvents();
    EXPECT_EQ(data->addRowCalls, 0);
    EXPECT_EQ(data->insertCalls, 0);
    EXPECT_FALSE(data->tracker.hasDeletedRows());

    // One button serves both modes, with the text "New Row" for content and "New Field" for
    // structure. The read-only schema must hide it in the first mode only.
    tab->setViewMode(DatabaseTab::ViewMode::schema);
    ASSERT_TRUE(waitUntil([&] { return newRow->isVisible(); })) << "structure mode keeps its New Field";
    EXPECT_EQ(newRow->text(), QStringLiteral("New Field"));
}

} // namespace
