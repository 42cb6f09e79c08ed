/*
 * Exercises SchemaModeView as a whole, with its header, columns pane and indexes grid joined to
 * one SchemaModificationTracker. The tests emit the grids' request signals or call the view
 * directly, then compare three places: the tracker's pending changes, the view's displayed lists
 * and the grid models. Loaded rows come from the host through make(), setSchema() and
 * setIndexes(), while additions live in the tracker and are listed after them. Name editors open
 * from the event loop, so tests wait for them instead of checking at once. No connection is passed
 * to the view, which is what makes a refresh fail in a predictable way.
 */
#include "ui/kit/AppearanceService.h"
#include "support/RenderFolder.h"
#include "support/ShowActive.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/schema/IndexTableModel.h"
#include "ui/schema/IndexTableView.h"
#include "ui/schema/SchemaGridTableView.h"
#include "ui/schema/SchemaModeView.h"
#include "ui/schema/SchemaModeViewHeader.h"
#include "ui/schema/SchemaTableModel.h"
#include "ui/schema/SchemaTableView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

// The one type argument fills both dataType and formatType, so a column built here never shows a
// difference between the two.
DatabaseSchemaInfo schemaColumn(const QString &name, qint64 position, const QString &type = QStringLiteral("integer"))
{
    DatabaseSchemaInfo info;
    info.ordinalPosition = position;
    info.columnName = name;
    info.dataType = type;
    info.formatType = type;
    return info;
}

DatabaseSchemaResult schemaOf(const QList<DatabaseSchemaInfo> &columns)
{
    DatabaseSchemaResult schema;
    schema.tableName = QStringLiteral("users");
    schema.schemaName = QStringLiteral("public");
    schema.columns = columns;
    schema.totalCount = columns.size();
    return schema;
}

// Leaves schemaName and indexType at their defaults; the checks on those two fields use an index
// that the view created itself.
DatabaseIndexInfo schemaIndex(const QString &name, const QStringList &columns)
{
    DatabaseIndexInfo info;
    info.name = name;
    info.tableName = QStringLiteral("users");
    info.columns = columns;
    return info;
}

QStringList namesOf(const QList<DatabaseSchemaInfo> &columns)
{
    QStringList out;
    for (const DatabaseSchemaInfo &info : columns)
        out << info.columnName;
    return out;
}

QStringList namesOf(const QList<DatabaseIndexInfo> &indexes)
{
    QStringList out;
    for (const DatabaseIndexInfo &info : indexes)
        out << info.name;
    return out;
}

// A schema mode view of "users" with no connection behind it.
class SchemaMode : public ::testing::Test {
protected:
    void SetUp() override { appearance.setMode(AppearanceMode::light); }

    // A schema or index list of nullopt means not loaded, which is different from a loaded but
    // empty list. The view works with the tracker behind the given pointer, so that tracker has to
    // outlive it. Showing the view and processing events gives its children real sizes and
    // visibility before a test looks at them.
    std::unique_ptr<SchemaModeView> make(const std::optional<DatabaseSchemaResult> &schema,
                                         const std::optional<QList<DatabaseIndexInfo>> &indexes,
                                         SchemaModificationTracker *into, DatabaseType type = DatabaseType::postgres)
    {
        auto view = std::make_unique<SchemaModeView>(schema, indexes, QStringLiteral("users"), std::nullopt, into,
                                                     nullptr, type, notifications);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
        return view;
    }
    SchemaTableModel *columnsModel(SchemaModeView &view) { return view.columnsPane()->grid()->model(); }
    IndexTableModel *indexesModel(SchemaModeView &view) { return view.indexesGrid()->model(); }
    // Tells an open cell editor by a visible QLineEdit below the grid; hidden ones do not count,
    // so an editor that was closed but not yet deleted is ignored.
    static bool editorOpen(QWidget *grid)
    {
        for (QLineEdit *editor : grid->findChildren<QLineEdit *>())
            if (editor->isVisible())
                return true;
        return false;
    }

    // Declared ahead of the appearance service, which takes it in its constructor. Views are
    // locals of the tests, so they are gone before these members are destroyed.
    NotificationCenter notifications;

    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    SchemaModificationTracker tracker;
    // "new_column" and "new_column_1" are taken on purpose: a new column has to skip both, which
    // makes "new_column_2" the first free name, at position 4.
    const QList<DatabaseSchemaInfo> loaded = {schemaColumn("id", 1), schemaColumn("new_column", 2, "text"), schemaColumn("new_column_1", 3, "text")};
};

TEST_F(SchemaMode, PlaceholderUntilAColumnIsLoadedOrAdded)
{
    auto view = make(std::nullopt, std::nullopt, &tracker);
    EXPECT_TRUE(view->columnsPane()->isShowingPlaceholder());
    EXPECT_TRUE(view->indexesGrid()->isVisible()) << "the indexes grid still shows below";
    EXPECT_EQ(view->splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(view->splitRatio(), 0.6);
    EXPECT_EQ(view->searchText(), "");

    // Emitting the grid's signal by hand takes the route of a user's request, so the connection to
    // the view is tested along with the addition.
    emit view->columnsPane()->grid()->addColumnRequested();
    EXPECT_FALSE(view->columnsPane()->isShowingPlaceholder());
    // Guards the first() call and the dereference that follow.
    ASSERT_EQ(tracker.pendingColumnAdditions().size(), 1);
    const DatabaseSchemaInfo added = *tracker.pendingColumnAdditions().first().column;
    EXPECT_EQ(added.columnName, "new_column");
    // With no column loaded or pending, numbering starts at 1.
    EXPECT_EQ(added.ordinalPosition, 1);
    EXPECT_EQ(added.dataType, "text");
    EXPECT_EQ(added.formatType, "text");
    EXPECT_EQ(namesOf(columnsModel(*view)->shownRecords()), QStringList({"new_column"}));
    EXPECT_TRUE(waitUntil([&] { return editorOpen(view->columnsPane()->grid()); }))
        << "the new column's name is edited";
}

TEST_F(SchemaMode, AdditionsGetFreeNamesAndPositionsAndListAfterTheLoadedRows)
{
    // The loaded index already uses the default name "users_new_index", and MySQL changes the
    // default column type from "text" to "varchar(255)".
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{schemaIndex("users_new_index", {"id"})}, &tracker,
                     DatabaseType::mysql);
    QStringList posted;
    notifications.observe(view.get(), AppNotification::tableReloadData,
                          [&](const QVariantMap &) { posted << "tableReloadData"; });
    // This addition reaches the tracker without going through the view, yet it counts:
    // "new_column", "_1" and "_2" are now taken, so the view picks "new_column_3", and position 5
    // follows the pending 4.
    tracker.trackColumnAddition(schemaColumn("new_column_2", 4));
    view->addNewColumn();
    const DatabaseSchemaInfo added = *tracker.pendingColumnAdditions().last().column;
    EXPECT_EQ(added.columnName, "new_column_3");
    EXPECT_EQ(added.ordinalPosition, 5);
    EXPECT_EQ(added.dataType, "varchar(255)");
    EXPECT_EQ(namesOf(view->displayedColumns()),
              QStringList({"id", "new_column", "new_column_1", "new_column_2", "new_column_3"}));
    // The grid's model has to hold the same rows in the same order as the view's own list.
    EXPECT_EQ(namesOf(columnsModel(*view)->allRecords()), namesOf(view->displayedColumns()));

    // Two requests in a row show that pending names count as taken: the loaded index forces "_1",
    // and that pending "_1" forces "_2".
    emit view->indexesGrid()->addIndexRequested();
    emit view->indexesGrid()->addIndexRequested();
    EXPECT_EQ(namesOf(view->displayedIndexes()), QStringList({"users_new_index", "users_new_index_1", "users_new_index_2"}));
    EXPECT_EQ(namesOf(indexesModel(*view)->allRecords()), namesOf(view->displayedIndexes()));
    const DatabaseIndexInfo created = *tracker.pendingIndexCreations().first().index;
    // Matches the schema name of the loaded result, although the view was given no schema name of
    // its own.
    EXPECT_EQ(created.schemaName, "public");
    EXPECT_EQ(created.indexType, IndexType::btree);
    EXPECT_TRUE(posted.isEmpty()) << "requests stay within the tab: nothing is posted";

    // A withdrawn addition leaves the lists at once.
    tracker.undoLastModification();
    EXPECT_EQ(namesOf(view->displayedIndexes()), QStringList({"users_new_index", "users_new_index_1"}));
    EXPECT_EQ(indexesModel(*view)->allRecords().size(), 2);
}

TEST_F(SchemaMode, AddingAnIndexStartsNoEditInTheColumnsGrid)
{
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{}, &tracker);
    view->addNewIndex();
    // Editors open from the event loop, so an edit started by mistake would appear only after some
    // rounds; checking straight away could miss it.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(editorOpen(view->columnsPane()->grid()));
    EXPECT_FALSE(editorOpen(view->indexesGrid()));
}

// A tab closed while a cell is edited: the editor commits as it loses the focus, while the view
// goes; the tracker keeps the typed name and its change reaches no half-destroyed view.
TEST_F(SchemaMode, ClosingWhileACellIsEditedKeepsTheTypedText)
{
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{}, &tracker);
    // The editor commits on losing the focus, and it can hold the focus only in an active window.
    showActive(view.get());
    emit view->columnsPane()->grid()->addColumnRequested();
    // Set by the lambda below and used after the wait, so it must be declared outside. Visibility
    // alone is not enough here; the editor must also have the focus.
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QLineEdit *open : view->columnsPane()->grid()->findChildren<QLineEdit *>())
            if (open->isVisible() && open->hasFocus())
                editor = open;
        return editor != nullptr;
    }, 20000)) << "the new column's name is edited, with the focus";
    // Changes the text without committing it. Destroying the view on the next line is the only
    // thing that can carry "typed_name" to the tracker.
    editor->setText(QStringLiteral("typed_name"));
    view.reset();
    // Still one addition: the typed name replaces the default name in the pending entry and does
    // not create a second one.
    ASSERT_EQ(tracker.pendingColumnAdditions().size(), 1);
    EXPECT_EQ(tracker.pendingColumnAdditions().first().column->columnName, "typed_name");
}

TEST_F(SchemaMode, RequestsOfOneViewNeverReachAnotherTabsTracker)
{
    // Declared before the view that uses it, so it is destroyed after that view. Both views share
    // one notification centre, so a request sent through it would show up in the other tab.
    SchemaModificationTracker otherTracker;
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{}, &tracker);
    auto other = make(schemaOf(loaded), QList<DatabaseIndexInfo>{}, &otherTracker);
    emit view->columnsPane()->grid()->addColumnRequested();
    emit view->indexesGrid()->addIndexRequested();
    EXPECT_EQ(tracker.pendingColumnAdditions().size(), 1);
    EXPECT_EQ(tracker.pendingIndexCreations().size(), 1);
    EXPECT_FALSE(otherTracker.hasModifications());
    EXPECT_EQ(other->displayedColumns().size(), 3);
    EXPECT_FALSE(other->isRefreshing());
    emit view->columnsPane()->grid()->refreshRequested();
    EXPECT_FALSE(other->isRefreshing()) << "a refresh of one tab leaves the other alone";
}

TEST_F(SchemaMode, FollowsTheHostsSchemaByValueKeepingPendingAdditions)
{
    auto view = make(schemaOf(loaded), std::nullopt, &tracker);
    view->addNewColumn();
    // The open editor is the probe: rebuilding the rows for an unchanged schema would close it and
    // lose what the user is typing.
    ASSERT_TRUE(waitUntil([&] { return editorOpen(view->columnsPane()->grid()); }));
    // schemaOf() builds a new object with equal content, so the view has to compare by value to
    // see that nothing changed.
    view->setSchema(schemaOf(loaded));
    view->setIndexes(std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(editorOpen(view->columnsPane()->grid())) << "the same schema again changes nothing";

    // "email" and the pending "new_column_2" both have position 4; the loaded column still comes
    // first, because additions are listed after all loaded rows whatever their position.
    QList<DatabaseSchemaInfo> changed = loaded;
    changed.append(schemaColumn("email", 4, "text"));
    view->setSchema(schemaOf(changed));
    EXPECT_EQ(namesOf(view->displayedColumns()), QStringList({"id", "new_column", "new_column_1", "email", "new_column_2"}));
    view->setIndexes(QList<DatabaseIndexInfo>{schemaIndex("users_pkey", {"id"})});
    EXPECT_EQ(namesOf(view->displayedIndexes()), QStringList({"users_pkey"}));
}

TEST_F(SchemaMode, SearchNarrowsBothGrids)
{
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{schemaIndex("users_pkey", {"id"}), schemaIndex("by_name", {"new_column"})},
                     &tracker);
    // One search text filters both grids. "pkey" occurs in no column name, so the columns grid
    // becomes empty while one index remains.
    view->header()->setSearchText(QStringLiteral("pkey"));
    EXPECT_EQ(view->searchText(), "pkey");
    EXPECT_EQ(namesOf(indexesModel(*view)->shownRecords()), QStringList({"users_pkey"}));
    EXPECT_TRUE(columnsModel(*view)->shownRecords().isEmpty());
    // "new_column" does not contain the longer search text, so only "new_column_1" stays.
    view->header()->setSearchText(QStringLiteral("new_column_1"));
    EXPECT_EQ(namesOf(columnsModel(*view)->shownRecords()), QStringList({"new_column_1"}));
    // An empty search text removes the filter, and all three loaded columns return.
    view->header()->setSearchText(QString());
    EXPECT_EQ(columnsModel(*view)->shownRecords().size(), 3);
}

TEST_F(SchemaMode, AFailedRefreshShowsTheAlertAndKeepsTheRows)
{
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{schemaIndex("users_pkey", {"id"})}, &tracker);
    view->addNewColumn();
    // The view was built with a null connection, so this refresh ends in the error checked below.
    view->refreshSchema();
    ASSERT_TRUE(waitUntil([&] { return view->errorMessage().has_value(); }));
    EXPECT_EQ(*view->errorMessage(), "Failed to refresh schema: No active database connection");
    ASSERT_NE(view->errorAlert(), nullptr);
    EXPECT_EQ(view->errorAlert()->windowTitle(), "Error");
    EXPECT_EQ(view->errorAlert()->text(), *view->errorMessage());
    // Three loaded columns plus the one added before the refresh.
    EXPECT_EQ(view->displayedColumns().size(), 4) << "rows and pending additions stay";
    EXPECT_EQ(view->displayedIndexes().size(), 1);
    EXPECT_EQ(tracker.pendingColumnAdditions().size(), 1) << "a refresh never touches the tracker";
    // Dismissing the alert also clears the stored message, which the next line waits for.
    view->errorAlert()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(waitUntil([&] { return !view->errorMessage(); }));
}

TEST_F(SchemaMode, TheUpperPaneKeepsItsShareThroughResizes)
{
    auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{}, &tracker);
    // Shrinks and then grows the view, so a pane that kept a fixed height instead of its share
    // would miss 0.6 at one of the sizes.
    for (int height : {700, 400, 1000}) {
        view->resize(1000, height);
        QApplication::processEvents();
        const QList<int> sizes = view->splitter()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        // sizes() leaves out the splitter handle, so the two panes alone make up the whole. The
        // tolerance absorbs whole-pixel rounding: at about 400 pixels, one pixel moves the share
        // by 0.0025.
        EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.6, 0.01) << height;
    }
}

TEST_F(SchemaMode, RendersInLightAndDark)
{
    tracker.trackTableRename("users", "members");
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        // Lives for one pass and is built before the view, so the view is created under the mode
        // being rendered and is destroyed first.
        AppearanceService scoped{AppearanceService::Scope::application, notifications};
        scoped.setMode(mode);
        auto view = make(schemaOf(loaded), QList<DatabaseIndexInfo>{schemaIndex("users_pkey", {"id"})}, &tracker);
        view->addNewColumn();
        view->addNewIndex();
        // Together with the rename, the new column and the new index, this puts several kinds of
        // pending change into one picture.
        tracker.trackColumnDeletion(loaded[1]);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const QImage image = view->grab().toImage();
        const QString name = mode == AppearanceMode::dark ? QStringLiteral("schema-mode-dark") : QStringLiteral("schema-mode-light");
        const QString folder = renderFolder();
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // Samples the middle of the view four pixels above its bottom edge; a gray level below 110
        // counts as dark.
        const QRgb background = image.pixel(image.width() / 2, image.height() - 4);
        EXPECT_EQ(qGray(background) < 110, mode == AppearanceMode::dark) << name.toStdString();
        // Both passes share the tracker. Without clearing it, the first pass's additions and
        // deletion would appear in the second picture; the rename goes with them and is tracked
        // again.
        tracker.clearAll();
        tracker.trackTableRename("users", "members");
    }
}

} // namespace
