#include "app/DocumentViewController.h"
#include "support/FakeTableDataSource.h"
#include "support/ShellTestFixture.h"
#include "app/WindowTabGroup.h"
#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/AppearanceService.h"

#include <QDir>
#include <QImage>

namespace {

// Renders each main view in light and dark to PNGs next to the test program (and in /tmp), so a
// person can look at them.
class Render : public ShellTest {
protected:
    void save(QWidget *window, const QString &name)
    {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 800);
        // Something was drawn: the picture is not one flat colour.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 16)
            for (int x = 0; x < image.width(); x += 16)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << name.toStdString();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        image.save(QStringLiteral("/tmp/tavo-") + name + QStringLiteral(".png"));
    }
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
        const QImage image = group->grab().toImage();
        EXPECT_EQ(isDarkPixel(image.pixel(600, 400)), mode == AppearanceMode::dark);
        closeEverything();
    }
}

TEST_F(Render, ConnectionWindowWithTableContent)
{
    app.defaults->set(AppViewModel::visibleKey, true);
    app.defaults->set(AppViewModel::widthKey, 300.0);
    environment.makeTableDataController = [](ConnectionInstance *, DatabaseTab *) {
        auto *data = new FakeTableDataSource;
        QueryResult result({QueryColumnInfo{QStringLiteral("id"), QStringLiteral("integer"), std::nullopt, 0},
                            QueryColumnInfo{QStringLiteral("customer"), QStringLiteral("text"), std::nullopt, 1},
                            QueryColumnInfo{QStringLiteral("total"), QStringLiteral("numeric"), std::nullopt, 2}});
        for (int i = 0; i < 12; ++i) {
            QueryRowCells row;
            row.insert(QStringLiteral("id"), QueryRowInfo(DatabaseValue::makeInt(1000 + i), QStringLiteral("integer")));
            row.insert(QStringLiteral("customer"),
                       QueryRowInfo(DatabaseValue::makeString(QStringLiteral("Customer %1").arg(i + 1)), QStringLiteral("text")));
            row.insert(QStringLiteral("total"), QueryRowInfo(DatabaseValue::makeDouble(19.5 * (i + 1)), QStringLiteral("numeric")));
            result.appendRow(row);
        }
        result.totalCount = 12;
        data->state = TableListViewState::loaded(result);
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
        instance->openQueryEditorTab();
        instance->openTableTab(QStringLiteral("orders"));
        controller->existingWindow()->tabGroup()->resize(1280, 800);
        waitUntil([] { return false; }, 400);
        save(controller->existingWindow()->tabGroup(),
             mode == AppearanceMode::dark ? QStringLiteral("connection-dark") : QStringLiteral("connection-light"));
        closeEverything();
    }
}

} // namespace
