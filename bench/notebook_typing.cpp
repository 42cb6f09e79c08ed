// A notebook of 1,000 text blocks over a store on disk, open in its tab offscreen: 500 keystrokes
// typed into the notebook's description, each saved as it is typed, timed from the key to the
// painted frame (target p99 < 16 ms); then 200 block operations in turn (insert a block at the
// top, move the top block to the middle, delete that block), each timed with the save it ends
// with (target p99 < 16 ms), in five alternating rounds beside a plain SQLite loop that updates
// one field of 1,000 rows by id in one transaction on the same disk.

#include "PlainLoop.h"
#include "Spread.h"

#include "support/TestApplicationEnvironment.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "services/notebook/NotebookDocument.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/notebook/NotebookContentController.h"
#include "ui/notebook/NotebookHeaderView.h"
#include "ui/notebook/NotebookMainPaneController.h"
#include "ui/notebook/NotebookViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTextEdit>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

// Works in two stages over one store: first through the widgets of an open tab, then on a bare
// NotebookDocument after the tab is deleted. In the first stage key events go straight to the
// description's editor, and the event loop is turned until PaintWatch sees a paint. In the second,
// the p99 of each round of operations is set beside the median of several PlainRenumbering runs. A
// wrong block count, a wrong description length or a failed save ends the program with 1 before
// any verdict; otherwise both stages must meet their target.
constexpr int blockCount = 1000;
constexpr int operationCount = 200;
constexpr int keystrokeCount = 500;

// Notes when the watched widget has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // The event is only observed here, so the widget still gets it and paints.
        return false;
    }
};

// The plain loop: 1,000 rows of a table like the blocks' get a new sort order by id, in one
// transaction, through one prepared statement.
class PlainRenumbering {
public:
    explicit PlainRenumbering(const QString &folder)
    {
        // SQLite expects the path in UTF-8; the temporary bytes live until the call returns.
        sqlite3_open((folder + QStringLiteral("/plain.sqlite")).toUtf8().constData(), &m_db);
        sqlite3_exec(m_db, "CREATE TABLE blocks (id TEXT PRIMARY KEY, sortOrder INTEGER, updatedAt REAL)", nullptr,
                     nullptr, nullptr);
        // Without an explicit transaction each insert would commit by itself, with 1,000 waits for
        // the disk.
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < blockCount; ++i) {
            // The ids are kept as the very bytes that are inserted, ready to be bound later
            // without conversion. A UUID without braces holds only hex digits and hyphens, so it
            // can stand between quotes in the SQL without escaping.
            m_ids.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
            const QByteArray insert = "INSERT INTO blocks VALUES ('" + m_ids.back() + "', " + QByteArray::number(i) + ", 0)";
            sqlite3_exec(m_db, insert.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        // Prepared after the table is created, because preparing fails on a table that does not
        // exist. The -1 makes SQLite read the text up to its terminator.
        sqlite3_prepare_v2(m_db, "UPDATE blocks SET sortOrder = ?, updatedAt = ? WHERE id = ?", -1, &m_update, nullptr);
    }
    ~PlainRenumbering()
    {
        // The statement goes first, since sqlite3_close refuses to close a connection that still
        // has unfinalized statements.
        sqlite3_finalize(m_update);
        sqlite3_close(m_db);
    }
    double renumberMs()
    {
        QElapsedTimer timer;
        timer.start();
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        // The shift grows by one per call, so every run writes values that differ from the stored
        // ones: row 0 gets 1 in the first run and 2 in the second.
        ++m_shift;
        for (int i = 0; i < blockCount; ++i) {
            sqlite3_bind_int64(m_update, 1, i + m_shift);
            sqlite3_bind_double(m_update, 2, double(m_shift));
            // SQLITE_STATIC tells SQLite not to copy the bytes, which must then stay in place
            // while bound. That holds because m_ids does not change after the constructor.
            sqlite3_bind_text(m_update, 3, m_ids[size_t(i)].constData(), int(m_ids[size_t(i)].size()), SQLITE_STATIC);
            sqlite3_step(m_update);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(m_update);
        }
        // Inside the timed span, so the cost of making the changes durable counts, as it does for
        // the saves it is compared with.
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_update = nullptr;
    std::vector<QByteArray> m_ids;
    int m_shift = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestApplicationEnvironment app;
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    app.store->transaction([&] {
        NotebookStore records(*app.store);
        for (int i = 0; i < blockCount; ++i) {
            NotebookBlock block(notebook->id(), NotebookBlockKind::text, i);
            block.setDashboardSortOrder(i);
            block.setTextContent(QStringLiteral("Paragraph %1 of the quarterly review.").arg(i));
            records.save(block);
        }
    });

    AppearanceService appearance(AppearanceService::Scope::environment, app.notifications);
    InterfaceEnvironment interface;
    interface.appearance = &appearance;
    QWidget frame;
    interface.attach(&frame);
    frame.resize(1200, 800);
    auto *typed = new NotebookTabModels(notebook->id(), app.environment);
    typed->load();
    auto *tab = new NotebookViewController(typed, app.environment, &frame);
    tab->resize(frame.size());
    frame.show();
    QCoreApplication::processEvents();
    // With fewer blocks the timings would describe a smaller notebook, so the run stops here.
    if (typed->document().blocks().size() != blockCount) {
        std::printf("notebook_typing: the notebook opened with %lld blocks, not %d\nFAIL\n",
                    static_cast<long long>(typed->document().blocks().size()), blockCount);
        return 1;
    }

    QTextEdit *description =
        tab->contentController()->mainPaneController()->headerController()->descriptionField()->textView();
    description->setFocus();
    PaintWatch watch;
    // Set on the viewport because a QTextEdit paints its text there.
    description->viewport()->installEventFilter(&watch);
    std::vector<double> keystrokes;
    QElapsedTimer timer;
    for (int i = 0; i < keystrokeCount; ++i) {
        // Hides the outer typed within the loop body. The letters cycle through the alphabet, so
        // keystroke 27 is "b".
        const QString typed(QChar(u'a' + i % 26));
        // Cleared before the key is sent; otherwise a paint left from the previous key would end
        // this measurement at once.
        watch.painted = false;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(description, &press);
        // The limit keeps a key that causes no paint from blocking the run; such a key is recorded
        // at about 1,000 ms.
        while (!watch.painted && timer.elapsed() < 1000)
            QCoreApplication::processEvents();
        keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Sent after the time is taken, so the release is not part of the figure.
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(description, &release);
    }
    // Each key adds one character to a description that starts empty, so its length must equal the
    // number of keys. Any other length means that keys were lost and the times are worthless.
    if (typed->document().notebookDescription().size() != keystrokeCount || typed->document().saveFailure()) {
        std::printf("notebook_typing: the description holds %lld characters after %d keystrokes\nFAIL\n",
                    static_cast<long long>(typed->document().notebookDescription().size()), keystrokeCount);
        return 1;
    }
    // The block operations are timed on the document alone, the tab closed.
    delete tab;

    // A new document, loaded from the store that the tab has been saving to.
    NotebookDocument controller(notebook->id(), app.environment);
    controller.load();
    const Spread typing = spreadOf(keystrokes);
    std::printf("notebook_typing: %d keystrokes in the description, each saved, key to painted frame\n", keystrokeCount);
    std::printf("keystroke: median %.2f, p99 %.2f, min %.2f, max %.2f ms; target p99 < 16 ms\n", typing.median,
                typing.p99, typing.min, typing.max);

    // Declared before plain, so the database is closed before the folder is removed.
    QTemporaryDir plainFolder;
    PlainRenumbering plain(plainFolder.path());
    constexpr int rounds = 5;
    std::vector<double> times[3];
    std::vector<double> all;
    FrameRounds operations;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> thisRound;
        // The division must come out even for the printed count to be true; 200 over 5 gives 40.
        // Each round starts again with an insert and makes 14 inserts, 13 moves and 13 deletes, so
        // the notebook grows by one block per round.
        for (int i = 0; i < operationCount / rounds; ++i) {
            // Read before the clock starts and afresh each time, because inserts and deletes
            // change the count.
            const qsizetype middle = controller.blocks().size() / 2;
            timer.start();
            switch (i % 3) {
            case 0:
                controller.insertBlock(NotebookBlockKind::text, 0, QStringLiteral("manual"));
                break;
            case 1:
                controller.moveBlock(0, middle);
                break;
            default:
                // One less than the target of the move, since taking a block off the top shifts
                // those below it up by one. From 1,000 blocks the insert makes 1,001, the move
                // goes to 500 and the delete takes index 499.
                controller.deleteBlock(controller.blocks().at(middle - 1));
                break;
            }
            const double elapsed = double(timer.nsecsElapsed()) / 1e6;
            times[i % 3].push_back(elapsed);
            thisRound.push_back(elapsed);
            // Checked after the time is taken; an operation whose save failed has not done the
            // work being measured.
            if (controller.saveFailure()) {
                std::printf("notebook_typing: a save failed: %s\nFAIL\n", qPrintable(*controller.saveFailure()));
                return 1;
            }
        }
        // Five plain runs directly after the operations, of which the median counts, so one slow
        // commit does not set the yardstick.
        std::vector<double> plainTimes;
        for (int i = 0; i < 5; ++i)
            plainTimes.push_back(plain.renumberMs());
        operations.add(spreadOf(thisRound).p99, spreadOf(plainTimes).median);
        all.insert(all.end(), thisRound.begin(), thisRound.end());
    }

    const Spread spread = spreadOf(all);
    // The order must match the cases of the switch above, as i % 3 also picks the list in times.
    const char *names[] = {"insert at 0", "move to the middle", "delete"};
    std::printf("notebook_typing: %d blocks, store on disk, %d block operations, each with its save; load average %.1f\n",
                blockCount, operationCount, loadAverage());
    for (int kind = 0; kind < 3; ++kind) {
        const Spread s = spreadOf(times[kind]);
        std::printf("  %-18s median %.2f, p99 %.2f, min %.2f, max %.2f ms\n", names[kind], s.median, s.p99, s.min, s.max);
    }
    std::printf("block operation: median %.2f, p99 %.2f, min %.2f, max %.2f ms over all rounds\n", spread.median,
                spread.p99, spread.min, spread.max);
    const bool operationsPass = operations.report("block operation with its save, p99 of a round", 16,
                                                  "the plain renumbering of 1,000 rows");
    const bool pass = operationsPass && typing.p99 < 16;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
