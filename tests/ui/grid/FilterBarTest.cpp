/*
 * Exercises a FilterBar through its public calls: a test hands it columns and conditions with
 * update, then adds, removes or changes rows and checks row count, height and the text passed to
 * onApplyFilter. Each test builds its own NotificationCenter, which brings toggle messages in and
 * carries the closing message out, so no listener is shared between tests. The width of the value
 * field travels through a UserDefaults file in a temporary folder. Repaints are counted to show
 * that equal inputs cost no drawing, and accessible names are read back after each way of changing
 * a row.
 */
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/PaintRecorder.h"
#include "support/QStringPrinting.h"
#include "ui/grid/FilterBuilderControls.h"
#include "ui/grid/FilterBar.h"
#include "ui/grid/FilterBuilderRowView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(FilterBar, ReportsItsHeightOnlyWhenItMoves)
{
    NotificationCenter notifications;
    FilterBar bar(notifications);
    QList<qreal> reports;
    bar.onHeightChanged = [&](qreal h) { reports.append(h); };
    const auto condition = [](const QString &value) {
        return FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("id"), FilterOperator::equals, value);
    };
    // A closed bar has no height however many rows it holds, while an open one without rows still
    // takes the 44 of a single row.
    EXPECT_EQ(FilterBar::heightFor(false, 3), 0);
    EXPECT_EQ(FilterBar::heightFor(true, 0), 44);
    // A value made of blanks does not open the bar. The two filled rows below open it through
    // update alone, with no call to show.
    bar.update({}, {}, {condition(QStringLiteral(" "))});
    EXPECT_FALSE(bar.showFilterBuilder());
    bar.update({}, {}, {condition(QStringLiteral("1")), condition(QStringLiteral("2"))});
    EXPECT_TRUE(bar.showFilterBuilder());
    EXPECT_EQ(bar.rowViewCount(), 2);
    // 44 for the first row plus 36 for the second.
    EXPECT_EQ(reports.last(), 80);
    // Counted after the opening has been reported. Handing the bar its own conditions back keeps
    // it at 80, so a further report would be a repeat of the same height.
    const int count = int(reports.size());
    bar.update({}, {}, bar.conditions);
    EXPECT_EQ(reports.size(), count) << "nothing moved";
    bar.hide(false);
    EXPECT_EQ(reports.last(), 0);

    QUuid tab = QUuid::createUuid();
    bar.tabID = tab;
    // A random tab comes first to show that the bar compares tabID before it acts. The expectation
    // follows with no turn of the event loop, so the bar has to react inside post. The second
    // message has no "object" entry and is still obeyed.
    notifications.post(QStringLiteral("ToggleFilterBuilder"),
                       {{QStringLiteral("tabID"), QVariant::fromValue(QUuid::createUuid())}});
    EXPECT_FALSE(bar.showFilterBuilder());
    notifications.post(QStringLiteral("ToggleFilterBuilder"), {{QStringLiteral("tabID"), QVariant::fromValue(tab)}});
    EXPECT_TRUE(bar.showFilterBuilder());
}

} // namespace

namespace {

DatabaseSchemaInfo grid_schema(const QString &name)
{
    DatabaseSchemaInfo column;
    column.columnName = name;
    column.dataType = QStringLiteral("text");
    return column;
}

// One bar runs through all the steps, so each expectation rests on the state the step before left:
// eight rows after adding, seven after a removal, one after clearing. A step put in between shifts
// the numbers that follow.
TEST(FilterBuilderBar, RowsLimitDeleteClearAndWidth)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    // Has to be stored before the bar is built, because the width is checked straight after
    // construction.
    defaults.set(FilterBar::valueFieldWidthKey, 50.0);
    // Declared ahead of window, which deletes the bar as its child, so the center still exists
    // while the bar is being destroyed.
    NotificationCenter notifications;
    QWidget window;
    auto *bar = new FilterBar(notifications, &window, &defaults);
    EXPECT_EQ(bar->valueFieldWidth(), 120) << "a stored width under 120 opens at 120";
    const QUuid tab = QUuid::createUuid();
    bar->tabID = tab;
    QList<qreal> heights;
    QStringList applied;
    bar->onHeightChanged = [&](qreal h) { heights.append(h); };
    bar->onApplyFilter = [&](const QString &text) { applied.append(text); };
    // Stands in for real query text with the number of rows received, so the applied string tells
    // how many conditions were handed over.
    bar->generateFilterQuery = [](const QList<FilterCondition> &c) { return QString::number(c.size()); };
    bar->update({grid_schema("id"), grid_schema("name")}, {}, {});
    bar->show();
    EXPECT_TRUE(bar->showFilterBuilder());
    EXPECT_EQ(heights.last(), 44);

    // Ten requests meet a limit of eight rows. The surplus ones change nothing, the height stops
    // at 44 + 7 * 36 = 296, and the add button stays off until a row is removed.
    for (int i = 0; i < 10; ++i)
        bar->addCondition();
    EXPECT_EQ(bar->conditions.size(), 8);
    EXPECT_EQ(heights.last(), 296);
    EXPECT_FALSE(bar->addButton()->isEnabled());
    EXPECT_EQ(bar->conditions[1].conjunction, FilterConjunction::and_);
    EXPECT_EQ(bar->conditions[1].field, "id") << "a new row takes the first column";
    bar->removeCondition(0);
    EXPECT_TRUE(bar->addButton()->isEnabled());
    bar->applyFilter();
    EXPECT_EQ(applied.last(), "7") << "Apply hands over every row, incomplete ones too";

    bar->clearFilters();
    EXPECT_EQ(bar->conditions.size(), 1);
    EXPECT_EQ(bar->conditions[0].conjunction, FilterConjunction::whereClause);
    EXPECT_EQ(applied.last(), "");
    EXPECT_TRUE(bar->showFilterBuilder());
    EXPECT_EQ(heights.last(), 44);

    // The argument is a change and not a new width: 120 + 50 - 30 = 140. The result is kept
    // between 120 and 640, so adding 10000 stops at 640.
    bar->adjustValueFieldWidth(50);
    bar->adjustValueFieldWidth(-30);
    EXPECT_EQ(bar->valueFieldWidth(), 140);
    bar->persistValueFieldWidth();
    EXPECT_EQ(defaults.doubleValue(FilterBar::valueFieldWidthKey), 140);
    bar->adjustValueFieldWidth(10000);
    EXPECT_EQ(bar->valueFieldWidth(), 640);

    // Deleting the only row applies the empty filter, closes the bar and says so.
    QList<QVariantMap> closed;
    // The signal passes on every notification by name, so the handler has to pick out the closing
    // message before it counts.
    auto connection = QObject::connect(&notifications, &NotificationCenter::notified,
                                       [&](const QString &name, const QVariantMap &info) {
                                           if (name == FilterBar::didCloseNotification)
                                               closed.append(info);
                                       });
    bar->removeCondition(0);
    // The handler writes to closed, which is destroyed before notifications, so it must not stay
    // connected.
    QObject::disconnect(connection);
    EXPECT_FALSE(bar->showFilterBuilder());
    EXPECT_EQ(heights.last(), 0);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0].value("tabID").value<QUuid>(), tab);
    EXPECT_EQ(bar->conditions.size(), 1) << "one fresh where row stays";

    // A toggle naming another page leaves the bar alone; its own page opens it.
    QWidget otherWindow;
    notifications.post(QStringLiteral("ToggleFilterBuilder"),
                       {{"tabID", QVariant::fromValue(tab)}, {"object", QVariant::fromValue<QObject *>(&otherWindow)}});
    EXPECT_FALSE(bar->showFilterBuilder());
    notifications.post(QStringLiteral("ToggleFilterBuilder"),
                       {{"tabID", QVariant::fromValue(tab)}, {"object", QVariant::fromValue<QObject *>(&window)}});
    EXPECT_TRUE(bar->showFilterBuilder());
}

} // namespace

namespace {

// The tab hands the bar its inputs again on every change of its data (a save, a page read): the
// same inputs draw nothing again, where a narrower bar redraws the labels it cuts.
TEST(FilterBuilderBar, TheSameInputsAgainDrawNothing)
{
    NotificationCenter notifications;
    QWidget window;
    window.resize(900, 60);
    auto *bar = new FilterBar(notifications, &window);
    const QList<DatabaseSchemaInfo> columns{grid_schema("id"), grid_schema("qty")};
    const QList<FilterCondition> conditions{
        FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("qty"), FilterOperator::equals, "42")};
    bar->update(columns, {}, conditions);
    // The window has no layout, so the bar gets its size by hand. At 900 the labels fit whole,
    // which anyCut confirms before any repaint is compared.
    bar->setGeometry(0, 0, 900, 44);
    window.show();
    PaintRecorder paints;
    paints.watch(bar);
    // Paint events reach each widget separately, so the children are watched one by one. The
    // update above must come first, or the row's widgets would not exist yet.
    for (QWidget *child : bar->findChildren<QWidget *>())
        paints.watch(child);
    // Handling one event can post another, such as a repaint after a layout, so the queue is
    // worked off in three rounds of at most 20 ms each.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const auto anyCut = [bar] {
        const QList<FilterBuilderButton *> actions = bar->findChildren<FilterBuilderButton *>();
        return std::any_of(actions.begin(), actions.end(), [](FilterBuilderButton *b) { return b->isElided(); });
    };
    settle();
    ASSERT_GT(paints.count, 0) << "the bar is drawn once it shows";
    ASSERT_FALSE(anyCut());

    paints.reset();
    bar->update(columns, {}, conditions);
    settle();
    EXPECT_EQ(paints.count, 0);

    // Narrow enough that the action labels end in "…".
    bar->setGeometry(0, 0, 420, 44);
    settle();
    ASSERT_TRUE(anyCut());
    paints.reset();
    // An update that put the full labels back and cut them again would paint here, although the
    // result looks the same.
    bar->update(columns, {}, conditions);
    settle();
    EXPECT_EQ(paints.count, 0) << "cut labels that stay cut";
    bar->setGeometry(0, 0, 900, 44);
    settle();
    EXPECT_FALSE(anyCut());
    EXPECT_GT(paints.count, 0) << "labels shown whole again";
}

// Every field of a row reads for a screen reader with what it filters on, and keeps saying so when
// the row's column or operator changes, by the menus or by the owner.
TEST(FilterBuilderBar, RowFieldsAreNamedForTheirColumnAndOperator)
{
    NotificationCenter notifications;
    QWidget window;
    auto *bar = new FilterBar(notifications, &window);
    bar->update({grid_schema("id"), grid_schema("name")}, {},
                {FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("name"), FilterOperator::ilike,
                                       QStringLiteral("ad"))});
    bar->show();
    ASSERT_EQ(bar->rowViewCount(), 1);
    // Looks the row up on every call, so the names come from the view that stands at that index
    // now, even if the rows were built anew.
    const auto names = [bar](int index) {
        FilterBuilderRowView *row = bar->rowView(index);
        return QStringList{row->deleteButton()->accessibleName(), row->conjunctionView()->accessibleName(),
                           row->fieldButton()->accessibleName(), row->operatorButton()->accessibleName(),
                           row->valueField()->textField()->accessibleName()};
    };
    // Expected names are put together from rawValue, so a new wording for an operator does not
    // break the test, but a name left over from the old column or operator does.
    const QString contains = rawValue(FilterOperator::ilike);
    EXPECT_EQ(names(0), (QStringList{"Remove filter for name " + contains, rawValue(FilterConjunction::whereClause),
                                     "name", contains, "Value for name " + contains}));

    bar->rowView(0)->selectField(QStringLiteral("id"));
    bar->rowView(0)->selectOperator(FilterOperator::equals);
    const QString equals = rawValue(FilterOperator::equals);
    EXPECT_EQ(bar->rowView(0)->valueField()->textField()->accessibleName(), "Value for id " + equals);
    EXPECT_EQ(bar->rowView(0)->deleteButton()->accessibleName(), "Remove filter for id " + equals);

    bar->addCondition();
    ASSERT_EQ(bar->rowViewCount(), 2);
    // These calls take the new value first and the row index second. Row 0 is read again at the
    // end to show that a change to row 1 does not reach it.
    bar->setOperator(FilterOperator::startsWith, 1);
    bar->setField(QStringLiteral("name"), 1);
    const QString startsWith = rawValue(FilterOperator::startsWith);
    EXPECT_EQ(names(1), (QStringList{"Remove filter for name " + startsWith, rawValue(FilterConjunction::and_), "name",
                                     startsWith, "Value for name " + startsWith}));
    EXPECT_EQ(bar->rowView(0)->valueField()->textField()->accessibleName(), "Value for id " + equals);
}

} // namespace
