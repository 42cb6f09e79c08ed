/*
 * Opens the program's main windows, grabs them as images and checks the pixels and widget
 * geometry. Two tests render the home window and a connection window once per appearance, save the
 * pictures and compare sample points with the expected lightness. The third compares a window
 * switched while open with one opened in the target appearance, and writes pictures only when they
 * differ. Appearance is shared state that has to be set before a window opens, and each pass
 * closes its windows so that the next one builds them anew.
 */
#include "app/DocumentViewController.h"
#include "support/RenderFolder.h"
#include "support/FakeTableDataSource.h"
#include "support/ShellTestFixture.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "app/WindowTabGroup.h"
#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "ui/settings/SettingsWindowController.h"
#include "model/DatabaseTab.h"

#include <QDir>
#include <QImage>
#include <QTableView>

namespace {

// Renders each main view in light and dark to PNGs next to the test program (and in /tmp), so a
// person can look at them.
class Render : public ShellTest {
protected:
    void save(QWidget *window, const QString &name)
    {
        // Layout and repaint requests can queue further events, so the queue is run several times
        // before the picture is taken.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 800);
        // Something was drawn: the picture is not one flat colour.
        QSet<QRgb> colours;
        // Every sixteenth pixel in both directions is enough: a 1200 by 800 picture gives 75 by
        // 50, or 3750 samples.
        for (int y = 0; y < image.height(); y += 16)
            for (int x = 0; x < image.width(); x += 16)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << name.toStdString();
        const QString folder = renderFolder();
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // This second copy is a convenience, so its result is not checked and an unwritable /tmp
        // does not fail the test.
        image.save(QStringLiteral("/tmp/tavo-") + name + QStringLiteral(".png"));
    }
    // qGray gives a weighted brightness from 0 to 255. A background of (30, 30, 30) gives 30 and
    // counts as dark, one of (240, 240, 240) gives 240 and does not.
    static bool isDarkPixel(QRgb pixel) { return qGray(pixel) < 110; }
};

TEST_F(Render, HomeWindow)
{
    saveConnection(QStringLiteral("Production Postgres"), DatabaseType::postgres, QStringLiteral("postgresql://app@db:5432/prod"));
    saveConnection(QStringLiteral("Local SQLite"), DatabaseType::sqlite, QStringLiteral("sqlite:///tmp/local.db"));
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.setMode(mode);
        WindowController *home = WindowController::showOrOpenHomeWindow(environment, interface);
        WindowTabGroup *group = home->existingWindow()->tabGroup();
        group->resize(1200, 800);
        save(group, mode == AppearanceMode::dark ? QStringLiteral("home-dark") : QStringLiteral("home-light"));
        // Grabbed again because save() keeps its picture to itself. At one image pixel per unit,
        // (600, 400) is the middle of the 1200 by 800 window.
        const QImage image = group->grab().toImage();
        EXPECT_EQ(isDarkPixel(image.pixel(600, 400)), mode == AppearanceMode::dark);
        closeEverything();
    }
}

TEST_F(Render, ConnectionWindowWithTableContent)
{
    // The sidebar state is stored before any window opens; the checks at the end of each pass
    // expect it open and at least 300 wide.
    app.defaults->set(AppViewModel::visibleKey, true);
    app.defaults->set(AppViewModel::widthKey, 300.0);
    // Replaces the factory for table data, so the grid is filled from fixed rows and no database
    // is needed.
    environment.makeTableDataController = [](ConnectionInstance *, DatabaseTab *) {
        auto *data = new FakeTableDataSource;
        QueryResult result({QueryColumnInfo{QStringLiteral("id"), QStringLiteral("integer"), std::nullopt, 0},
                            QueryColumnInfo{QStringLiteral("customer"), QStringLiteral("text"), std::nullopt, 1},
                            QueryColumnInfo{QStringLiteral("total"), QStringLiteral("numeric"), std::nullopt, 2}});
        // Rows run from id 1000, "Customer 1" and 19.5 to id 1011, "Customer 12" and 234. The
        // checks further down rebuild these texts from the row number.
        for (int i = 0; i < 12; ++i) {
            QueryRowCells row;
            row.insert(QStringLiteral("id"), QueryRowInfo(DatabaseValue::makeInt(1000 + i), QStringLiteral("integer")));
            row.insert(QStringLiteral("customer"),
                       QueryRowInfo(DatabaseValue::makeString(QStringLiteral("Customer %1").arg(i + 1)), QStringLiteral("text")));
            row.insert(QStringLiteral("total"), QueryRowInfo(DatabaseValue::makeDouble(19.5 * (i + 1)), QStringLiteral("numeric")));
            result.appendRow(row);
        }
        // The total is set by hand to match the twelve rows; the wait for the grid looks for this
        // number.
        result.totalCount = 12;
        data->state = TableListViewState::loaded(result);
        // Every customer name starts with "Cust", so the filter and the rows agree.
        data->conditions = {FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("customer"),
                                                  FilterOperator::startsWith, QStringLiteral("Cust"))};
        return data;
    };
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.setMode(mode);
        WindowController::showOrOpenHomeWindow(environment, interface);
        ConnectionInstance *instance = openInstance(QStringLiteral("Shop"));
        WindowController *controller = WindowController::openWindowTab(environment, interface,
                                                                       TabType::connection(instance->id()), instance);
        // The query tab is opened first so that the table tab, opened last, is the selected one
        // read below.
        instance->openQueryEditorTab();
        instance->openTableTab(QStringLiteral("orders"));
        WindowTabGroup *group = controller->existingWindow()->tabGroup();
        group->resize(1280, 800);
        DatabaseTab *orders = instance->selectedTab();
        ASSERT_NE(orders, nullptr);
        auto *document = group->findChild<DocumentViewController *>();
        ASSERT_NE(document, nullptr);
        // The content controllers are looked up by the id in upper case without braces. A key in
        // another form would find nothing, and the wait below would run out.
        const QString ordersId = orders->id().toString(QUuid::WithoutBraces).toUpper();
        // The controller and its coordinator may not exist yet, so both are looked up afresh on
        // each try and tested before the total is read.
        ASSERT_TRUE(waitUntil([&] {
            TableContentViewController *content = document->tabContentControllers().value(ordersId);
            return content && content->coordinator() && content->coordinator()->totalCount() == 12;
        })) << "the orders grid gets its rows";
        // A picture or a width taken in the middle of an animation would show a passing state.
        ASSERT_TRUE(waitForAnimations(group));
        save(group, mode == AppearanceMode::dark ? QStringLiteral("connection-dark") : QStringLiteral("connection-light"));

        // The grid shows the rows' texts in a window of the size asked for.
        EXPECT_EQ(group->size(), QSize(1280, 800));
        QTableView *grid = document->tabContentControllers().value(ordersId)->coordinator()->tableView();
        ASSERT_TRUE(grid->isVisible());
        EXPECT_GT(grid->viewport()->width(), 600);
        EXPECT_GT(grid->viewport()->height(), 300);
        // Rows past the data fill the rest of the grid and stay blank.
        ASSERT_GE(grid->model()->rowCount(), 12);
        // If the model has exactly twelve rows, this loop has nothing to check.
        for (int row = 12; row < grid->model()->rowCount(); ++row)
            for (int column = 0; column < grid->model()->columnCount(); ++column)
                EXPECT_EQ(grid->model()->index(row, column).data().toString(), QString()) << row << ":" << column;
        // The first and last data rows stand for the rest: row 0 must hold 1000 and "Customer 1",
        // row 11 must hold 1011 and "Customer 12". The texts are searched across the whole row, so
        // the column order does not matter.
        for (int row : {0, 11}) {
            QStringList texts;
            for (int column = 0; column < grid->model()->columnCount(); ++column)
                texts.append(grid->model()->index(row, column).data().toString());
            EXPECT_TRUE(texts.contains(QString::number(1000 + row))) << texts.join(u'|').toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("Customer %1").arg(row + 1))) << texts.join(u'|').toStdString();
        }
        // The last row is on screen; below it and right of the columns, the grid's own background
        // in the mode's lightness.
        const QRect lastRow = grid->visualRect(grid->model()->index(11, 0));
        ASSERT_TRUE(grid->viewport()->rect().contains(lastRow)) << "all twelve rows fit";
        const QImage image = group->grab().toImage();
        // The point lies three quarters across and down the viewport: 900 by 600 gives (675, 450).
        // It is mapped to the group because the picture is of the group, not of the grid.
        const QPoint below = grid->viewport()->mapTo(group, QPoint(grid->viewport()->width() * 3 / 4, grid->viewport()->height() * 3 / 4));
        EXPECT_EQ(isDarkPixel(image.pixel(below)), mode == AppearanceMode::dark);

        // The sidebar is open beside the grid, no narrower than it was saved.
        SidebarSplitViewController *split = controller->findSidebarSplitViewController();
        ASSERT_NE(split, nullptr);
        EXPECT_FALSE(split->isCollapsed());
        ASSERT_TRUE(split->sidebarWidget()->isVisible());
        EXPECT_GE(split->sidebarWidth(), 300);
        EXPECT_EQ(split->sidebarWidget()->width(), split->sidebarWidth());
        // The sidebar and the grid have different parents, so both edges are mapped to the group
        // before they are compared.
        EXPECT_LE(split->sidebarWidget()->mapTo(group, QPoint(split->sidebarWidth(), 0)).x(),
                  grid->mapTo(group, QPoint(0, 0)).x())
            << "the grid starts right of the sidebar";
        EXPECT_TRUE(document->isSidebarVisible());
        closeEverything();
    }
}

// The share of pixels that differ between two pictures of the same size, by more than a
// rounding's worth in any channel.
double differingShare(const QImage &first, const QImage &second)
{
    // Pictures of different sizes count as wholly different, and the loop below can then use one
    // set of coordinates for both.
    if (first.size() != second.size())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.pixel(x, y);
            // A difference of 8 in a channel is still let through: 100 against 108 is equal, 100
            // against 109 is not. One channel over the limit is enough to count the pixel.
            if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8)
                ++differing;
        }
    return double(differing) / (double(first.width()) * first.height());
}

// A window switched to an appearance while open looks as one opened in it: the home window, a
// connection window with a query tab and its tab row, a notebook with a query and a text block, and
// the settings window.
TEST_F(Render, ALiveSwitchDrawsTheMainWindowsAsAFreshStart)
{
    enum class Kind { home, connection, notebook, settings };
    saveConnection(QStringLiteral("Local SQLite"), DatabaseType::sqlite, QStringLiteral("sqlite:///tmp/local.db"));
    // The notebook is stored once, before any picture, so the fresh and the switched window show
    // the same content.
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    notebook->setTitle(QStringLiteral("Quarterly review"));
    NotebookStore(*app.store).save(*notebook);
    NotebookStore(*app.store).save(NotebookBlock(notebook->id(), NotebookBlockKind::query, 0));
    NotebookStore(*app.store).save(NotebookBlock(notebook->id(), NotebookBlockKind::text, 1));
    // The stored choice too: the settings window applies it when it shows.
    const auto use = [&](AppearanceMode mode) {
        app.defaults->set(QStringLiteral("appearance"), mode == AppearanceMode::dark ? 2 : 1);
        appearance.setMode(mode);
    };
    // Opens a window of the given kind, switches its appearance if asked, and returns its picture.
    // Without a mode to switch to, the window stays as it was opened, which gives the reference
    // picture.
    const auto picture = [&](Kind kind, std::optional<AppearanceMode> switchTo) {
        // Declared out here so that the settings window lives past its branch, until the picture
        // is taken.
        std::unique_ptr<SettingsWindowController> settings;
        // The home window is opened for each kind; the branches below then point to another window
        // where one is wanted.
        WindowController *controller = WindowController::showOrOpenHomeWindow(environment, interface);
        QWidget *window = controller->existingWindow()->tabGroup();
        if (kind == Kind::connection) {
            ConnectionInstance *instance = openInstance(QStringLiteral("Shop"));
            controller = WindowController::openWindowTab(environment, interface, TabType::connection(instance->id()),
                                                         instance);
            instance->openQueryEditorTab();
            window = controller->existingWindow()->tabGroup();
        } else if (kind == Kind::notebook) {
            WindowController::showOrOpenWindow(environment, interface, TabType::notebook(notebook->id()));
            window = windowsOf(TabType::notebook(notebook->id())).first()->tabGroup();
        } else if (kind == Kind::settings) {
            settings = std::make_unique<SettingsWindowController>(interface, app.environment, [](QWidget *) {},
                                                                  [](const QUrl &) {});
            settings->showWindow();
            window = settings->window();
        }
        // Both pictures need the same size, or the comparison reports a full difference.
        window->resize(1200, 800);
        const auto settleDrawing = [&] {
            EXPECT_TRUE(waitForAnimations(window));
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
        };
        // The window has to be drawn completely in its first appearance before the switch.
        // Otherwise it might paint for the first time in the new one, and leftovers of the old one
        // would go unnoticed.
        settleDrawing();
        if (switchTo) {
            use(*switchTo);
            settleDrawing();
        }
        const QImage image = window->grab().toImage();
        // The picture is independent of the widgets, so the windows can go before it is returned.
        settings.reset();
        closeEverything();
        return image;
    };
    const QString folder = renderFolder();
    for (Kind kind : {Kind::home, Kind::connection, Kind::notebook, Kind::settings})
        for (AppearanceMode to : {AppearanceMode::dark, AppearanceMode::light}) {
            // Each target is reached from its opposite: for dark, the reference opens in dark,
            // while the other window opens in light and is switched to dark.
            const AppearanceMode from = to == AppearanceMode::dark ? AppearanceMode::light : AppearanceMode::dark;
            use(to);
            const QImage fresh = picture(kind, std::nullopt);
            use(from);
            const QImage switched = picture(kind, to);
            const QString name = QStringLiteral("%1-switched-%2")
                                     .arg(kind == Kind::home         ? QStringLiteral("home")
                                          : kind == Kind::connection ? QStringLiteral("connection")
                                          : kind == Kind::notebook   ? QStringLiteral("notebook")
                                                                     : QStringLiteral("settings"),
                                          to == AppearanceMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const double share = differingShare(fresh, switched);
            // At 1200 by 800 there are 960000 pixels, so the check fails from 1920 differing
            // pixels on.
            EXPECT_LT(share, 0.002) << name.toStdString() << ": " << share;
            // A mismatch leaves a pair to look at, such as home-switched-dark.png and
            // home-switched-dark-fresh.png.
            if (share >= 0.002) {
                switched.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
                fresh.save(folder + QLatin1Char('/') + name + QStringLiteral("-fresh.png"));
            }
        }
}

} // namespace
