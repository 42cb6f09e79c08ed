/*
 * Puts a row with a text of about 40 MB and bytes of about 16 MB between two short rows, opens
 * that table in a real window and copies the row as an INSERT statement, on SQLite, PostgreSQL and
 * MariaDB. The fixture first builds the table and connects, then opens the tab and hands its grid
 * to the test. A heartbeat on the main thread runs over the opening and another over the copying,
 * and the longest gap of each must stay under one limit. The test's own long work on the values is
 * kept outside both measured spans.
 */
#include "app/DocumentViewController.h"
#include "model/DatabaseTab.h"
#include "services/DatabaseService.h"
#include "support/AwaitTask.h"
#include "support/Failure.h"
#include "support/MainThreadHeartbeat.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/ShellTestFixture.h"
#include "support/TestServers.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/RowExportFormats.h"
#include "ui/tablecontent/TableContentViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QMimeData>

#include <sqlite3.h>

namespace {

using SQLEngines::Engine;

// The longest the window may stand without answering while a page of a large value opens or is copied.
constexpr qint64 stallLimitMs = 200;
// A text of about 40 MB with characters of one, two and four bytes in UTF-8.
const QString piece = QStringLiteral("tavo \u00e9 \U0001F600 ");
// One piece takes 13 bytes in UTF-8: six ASCII letters and spaces before and between, two bytes
// for the accented letter, four for the emoji and one closing space. 40,000,000 / 13 gives
// 3,076,923 pieces, so 39,999,999 bytes. In a QString a piece is 10 units long, as the emoji takes
// two, which makes 30,769,230 units.
constexpr int pieceCount = 40 * 1000 * 1000 / 13;
// Bytes of about 16 MB beside it, in the same row.
const QByteArray bytePiece("\x00\xff\x7f", 3);
// 16,000,000 / 3 gives 5,333,333 pieces, so 15,999,999 bytes. The piece above is built with its
// length because it starts with a zero byte, where a plain C string would end.
constexpr int bytePieceCount = 16 * 1000 * 1000 / 3;

// Opens a table tab whose page holds a 40 MB text beside short rows, in a window of its own.
class LargeValuePage : public ShellTest, public testing::WithParamInterface<Engine> {
protected:
    // Runs after a skipped or failed setup too, so the instance may still be null. The result of
    // the drop is ignored, since the table may never have been made.
    void TearDown() override
    {
        if (m_instance && !m_table.isEmpty())
            failureOf(m_instance->databaseService()->executeRawQuery(QStringLiteral("DROP TABLE ") + m_table));
        ShellTest::TearDown();
    }

    // Makes the table with its 40 MB row and connects the window's instance; false when a step failed.
    void connectWithLargeRow()
    {
        m_table = QStringLiteral("large_value_") + TestServers::uniqueSuffix();
        std::shared_ptr<Connection> record;
        switch (GetParam()) {
        case Engine::sqlite: {
            const QString path = storeDir.filePath(QStringLiteral("large.db"));
            // SQLite gets its table straight through the C API before the application opens the
            // file, so the connection finds the rows already there.
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_exec(db, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, body TEXT, note TEXT, data BLOB)").arg(m_table).toUtf8(),
                         nullptr, nullptr, nullptr);
            sqlite3_stmt *insert = nullptr;
            // The large row goes in first though its id is 2. The test finds it by its note and
            // not by its place in the grid.
            sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 VALUES (2, ?, 'large', ?)").arg(m_table).toUtf8(), -1, &insert, nullptr);
            const QByteArray value = piece.repeated(pieceCount).toUtf8();
            // The length passed is that of the UTF-8 bytes, not of the QString. SQLITE_TRANSIENT
            // makes SQLite keep its own copy of the value.
            sqlite3_bind_text(insert, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            const QByteArray bytes = bytePiece.repeated(bytePieceCount);
            sqlite3_bind_blob(insert, 2, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_finalize(insert);
            sqlite3_exec(db, QStringLiteral("INSERT INTO %1 VALUES (1, 'short', 'a', NULL), (3, 'also short', 'b', x'01')").arg(m_table).toUtf8(),
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
            record = saveConnection(QStringLiteral("Large"), DatabaseType::sqlite, QStringLiteral("sqlite://") + path);
            break;
        }
        case Engine::postgres: {
            TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
            record = saveServerConnection(QStringLiteral("Large"), DatabaseType::postgres, pg);
            m_schema = QStringLiteral("public");
            break;
        }
        case Engine::mariadb: {
            TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
            // A row this large travels only where the server's packets may be that large; a new
            // session takes the setting.
            ConnectionInstance *setup = createInstance(serverConnection(app.keychain, DatabaseType::mysql, mysql));
            ASSERT_EQ(failureOf(setup->connect()), QString());
            // GREATEST leaves a higher server setting alone and otherwise raises it to 128 MiB,
            // well above the 56 MB or so of the row. REPEAT is bound by the same setting, so the
            // insert below needs it as well.
            ASSERT_EQ(failureOf(setup->databaseService()->executeRawQuery(
                          QStringLiteral("SET GLOBAL max_allowed_packet = GREATEST(@@global.max_allowed_packet, 134217728)"))),
                      QString());
            // The setup session is closed and the tested one is opened afterwards, because a
            // session keeps the packet limit it started with.
            awaitTask(app.connectionService.closeInstance(setup->id(), false));
            record = saveServerConnection(QStringLiteral("Large"), DatabaseType::mysql, mysql);
            break;
        }
        }
        m_instance = createInstance(record);
        ASSERT_NE(m_instance, nullptr);
        WindowController::showOrOpenHomeWindow(environment, interface);
        WindowController *window =
            WindowController::openWindowTab(environment, interface, TabType::connection(m_instance->id()), m_instance);
        window->existingWindow()->tabGroup()->resize(1200, 800);
        m_document = window->existingWindow()->findChild<DocumentViewController *>();
        ASSERT_NE(m_document, nullptr);
        ASSERT_EQ(failureOf(m_instance->connect()), QString());
        // The SQLite rows were written above; the servers get theirs through the connected
        // instance.
        if (GetParam() == Engine::sqlite)
            return;
        const QString text = GetParam() == Engine::postgres ? QStringLiteral("text") : QStringLiteral("LONGTEXT");
        const QString charset = GetParam() == Engine::mariadb ? QStringLiteral(" CHARACTER SET utf8mb4") : QString();
        const bool postgres = GetParam() == Engine::postgres;
        ASSERT_EQ(failureOf(m_instance->databaseService()->executeRawQuery(
                      QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, body %2%3, note %2%3, data %4)")
                          .arg(m_table, text, charset, postgres ? QStringLiteral("bytea") : QStringLiteral("LONGBLOB")))),
                  QString());
        // The server builds both large values itself from a short repeat expression, so the
        // statement sent stays small.
        const QString bytes = postgres ? QStringLiteral("decode(repeat('%1', %2), 'hex')") : QStringLiteral("REPEAT(UNHEX('%1'), %2)");
        // The first arg call fills %1 and %2 together, the next fills %3 with the count, and the
        // last fills %4 and %5. The byte expression has its own %1 and %2 filled before it goes
        // in, so its markers never mix with those of the statement.
        ASSERT_EQ(failureOf(m_instance->databaseService()->executeRawQuery(
                      QStringLiteral("INSERT INTO %1 VALUES (1, 'short', 'a', NULL), (2, REPEAT('%2', %3), 'large', %4), "
                                     "(3, 'also short', 'b', %5)")
                          .arg(m_table, piece)
                          .arg(pieceCount)
                          .arg(bytes.arg(QString::fromLatin1(bytePiece.toHex())).arg(bytePieceCount),
                               postgres ? QStringLiteral("'\\x01'::bytea") : QStringLiteral("x'01'")))),
                  QString());
    }

    // Opens the table's tab and waits for its grid to show the three rows and paint them.
    DataGridController *openGrid()
    {
        m_instance->openTableTab(m_table, std::nullopt, std::nullopt, m_schema);
        DatabaseTab *tab = m_instance->selectedTab();
        // An ASSERT needs a function that returns void, so this one records the failure and
        // returns null, which the test then asserts on.
        EXPECT_NE(tab, nullptr);
        if (!tab)
            return nullptr;
        // The document keys its content controllers by the tab's id in upper case without braces;
        // another spelling would never be found and the wait would run out.
        const QString key = tab->id().toString(QUuid::WithoutBraces).toUpper();
        TableContentViewController *content = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                // The controller and its coordinator may both be missing at first, so each pass
                // looks them up again before asking for the row count.
                content = m_document->tabContentControllers().value(key);
                return content && content->coordinator() && content->coordinator()->totalCount() == 3;
            },
            60000));
        if (!content || !content->coordinator())
            return nullptr;
        // This still runs inside the heartbeat the test has started, so painting the large cells
        // counts towards the opening stall.
        runTimersStartedWithin(50);
        return content->coordinator();
    }

    ConnectionInstance *m_instance = nullptr;
    DocumentViewController *m_document = nullptr;
    QString m_table;
    // Set for PostgreSQL only; for the other two the tab is opened without a schema.
    std::optional<QString> m_schema;
};

// Refreshes the menu items before searching the submenu, and returns null when no format has
// exactly this title.
QAction *copyRowsAsItem(DataGridController &grid, const QString &title)
{
    grid.updateMenuItems();
    for (QAction *action : grid.contextMenu()->actions())
        if (action->menu() && action->text() == "Copy Rows As")
            for (QAction *format : action->menu()->actions())
                if (format->text() == title)
                    return format;
    return nullptr;
}

// The page shows the large value's first characters, its full value reads back whole, and neither
// the page nor Copy Rows As > INSERT Statement of its row keeps the window from answering.
TEST_P(LargeValuePage, OpensAndCopiesAsInsertWithTheWindowAnswering)
{
    connectWithLargeRow();
    // A skip or fatal failure inside the helper ends only the helper, so the test has to stop here
    // itself.
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString value = piece.repeated(pieceCount);

    std::optional<MainThreadHeartbeat> opening;
    opening.emplace();
    DataGridController *grid = openGrid();
    ASSERT_NE(grid, nullptr);
    const qint64 openingStall = opening->longestGapMs();
    // Ends the measuring before the comparisons below, which handle the full values on the main
    // thread and could show up as a stall of the window.
    opening.reset();
    EXPECT_LT(openingStall, stallLimitMs) << "opening the page";

    const int bodyColumn = int(grid->columnIdentifiers().indexOf("body"));
    ASSERT_GE(bodyColumn, 0);
    int largeRow = -1;
    for (int row = 0; row < grid->totalCount(); ++row)
        if (grid->displayPreview(row, "note") == "large")
            largeRow = row;
    ASSERT_GE(largeRow, 0);
    EXPECT_EQ(grid->model()->index(largeRow, bodyColumn).data().toString(),
              value.left(GridCellPresentation::previewCut) + QChar(0x2026));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 40 MB texts on a mismatch.
    EXPECT_TRUE(grid->cells().displayValue(largeRow, "body") == value) << "the value in full";
    const QByteArray bytes = bytePiece.repeated(bytePieceCount);
    // Bytes are previewed as Base64, which makes 4 characters of 3 bytes. Encoding as many bytes
    // as the cut has characters is therefore enough: with a cut of 300, 300 bytes give 400
    // characters, of which 300 stay.
    EXPECT_EQ(grid->displayPreview(largeRow, "data"),
              QString::fromLatin1(bytes.left(GridCellPresentation::previewCut).toBase64()).left(GridCellPresentation::previewCut)
                  + QChar(0x2026));
    EXPECT_TRUE(grid->queryResult()->value(largeRow, grid->queryResult()->storedColumnIndex("data"))->toData() == bytes)
        << "the bytes in full";

    const RowExportFormats::Selection selection{&*grid->queryResult(), {largeRow}, grid->queryResult()->columnNames(),
                                                grid->databaseType()};
    const QString expected = RowExportFormats::insertStatements(selection, grid->tableName(), grid->schema());
    // Shows that the expected statement was built from the full value; one made from the shortened
    // preview would be far shorter.
    ASSERT_GT(expected.size(), value.size());

    // The expected text and the menu item are both prepared before the heartbeat starts, so their
    // cost is not counted.
    QAction *copyAsInsert = copyRowsAsItem(*grid, "INSERT Statement");
    ASSERT_NE(copyAsInsert, nullptr);
    // Without this, text left from an earlier copy would end the wait below at once.
    QApplication::clipboard()->clear();
    // The person selects the large row, another and the large one again, then copies it.
    MainThreadHeartbeat copying;
    // With the large row at index 1 the selection goes 1, 0, 1, so the row is left and selected
    // anew.
    const int shortRow = largeRow == 0 ? 1 : 0;
    for (const int row : {largeRow, shortRow, largeRow}) {
        grid->tableView()->selectRowAlone(row);
        runTimersStartedWithin(20);
    }
    ASSERT_EQ(grid->tableView()->selectedRowIndexes(), QList<int>{largeRow});
    copyAsInsert->trigger();
    // Asked for its text, the clipboard converts it to bytes and back: the wait only looks whether it holds one.
    bool showedBusy = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Sampled on every pass and remembered, since the busy cursor is gone again by the
            // time the wait ends.
            showedBusy = showedBusy || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
            const QMimeData *held = QApplication::clipboard()->mimeData();
            return held && held->hasText();
        },
        60000));
    // Read before the clipboard's text is asked for, as that conversion would count as a gap too.
    const qint64 copyingStall = copying.longestGapMs();
    EXPECT_LT(copyingStall, stallLimitMs) << "selecting the row and copying it as INSERT";
    EXPECT_TRUE(showedBusy) << "a copy that takes long shows it";
    // Checked without another wait: the cursor has to be back by the time the clipboard holds the
    // text.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and stops showing it once copied";
    EXPECT_TRUE(QApplication::clipboard()->text() == expected) << "the copied statement is the copy's text";
}

INSTANTIATE_TEST_SUITE_P(Engines, LargeValuePage, testing::Values(Engine::sqlite, Engine::postgres, Engine::mariadb),
                         SQLEngines::engineName);

} // namespace
