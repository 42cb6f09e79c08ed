// The notebook canvas offscreen at 1400 x 900, over the tests' application environment: the first
// painted frame of a notebook of 300 mixed blocks whose query blocks hold 500 cached rows (target
// under 300 ms); a block dragged to the bottom edge so the canvas scrolls itself, each frame
// timed (target p99 under 12 ms); one layout pass over 1,000 blocks (target under 1 ms); a key
// typed in a text block of 5,000 lines, timed to its painted frame (target p99 under 12 ms). A drag
// frame is one scrolling step and its paint, as each tick of the scroll timer makes one.
// Alternating rounds, each beside the plain painting loop; the best round is the figure, the
// others its spread.

#include "PlainLoop.h"
#include "Spread.h"

#include "support/TestApplicationEnvironment.h"

#include "model/notebook/CachedQueryData.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/blocks/NotebookBlockDrags.h"
#include "ui/notebook/blocks/NotebookBlocksController.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"
#include "ui/notebook/blocks/NotebookTextItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds two notebooks in one store, then takes the same four measurements in each round and reads
// the samples through spreadOf. Each measurement that needs widgets opens an OpenCanvas of its own
// and drops it on return, so scroll position and focus start afresh, while the layout measurement
// works on plain structs with no widget at all. Frames after the first are driven by hand through
// paintFrame instead of waiting for the event loop's own rhythm. Only the drag figure decides the
// exit code; the other targets are printed for reading.
constexpr int rounds = 5;
constexpr QSize windowSize(1400, 900);

// Notes when the watched widget has painted.
class PaintWatch : public QObject {
public:
    // Paint events of a scroll area go to its viewport, so that is the widget to pass in, not the
    // scroll area itself.
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter sees the event before the widget does, so the flag goes up just ahead of the
        // painting. Delivery is synchronous, so the painting is done by the time processEvents
        // returns to whoever reads the flag.
        if (event->type() == QEvent::Paint)
            painted = true;
        // False passes the event on; true would swallow the paint and leave the widget blank.
        return false;
    }
};

// What the event loop does before the next frame is on screen: the queued work, then the paint of
// whatever became dirty.
void paintFrame()
{
    QCoreApplication::processEvents();
    // The work run above can mark widgets dirty and post new update requests. This delivers those
    // to every receiver, which is what the null stands for, and leaves other kinds of event queued
    // for the next frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Counted in nanoseconds and divided as a double, because elapsed() gives whole milliseconds and a
// layout pass under 1 ms would read as 0.
double millisecondsSince(const QElapsedTimer &clock) { return double(clock.nsecsElapsed()) / 1e6; }

std::vector<NotebookBlockKind> mixedKinds(int count)
{
    // The fixed seed gives the same sequence on each call, so rounds and runs compare like with
    // like. It also makes the 300 kinds of the notebook the first 300 of the 1,000 used for the
    // layout.
    std::mt19937 random(41);
    const NotebookBlockKind kinds[] = {NotebookBlockKind::query, NotebookBlockKind::text, NotebookBlockKind::chart,
                                       NotebookBlockKind::singleValue};
    std::vector<NotebookBlockKind> result;
    while (static_cast<int>(result.size()) < count)
        result.push_back(kinds[std::uniform_int_distribution<int>(0, 3)(random)]);
    return result;
}

CachedQueryData cachedRows()
{
    CachedQueryData data;
    data.columns = {{QStringLiteral("day"), QStringLiteral("date"), std::nullopt, 0},
                    {QStringLiteral("orders"), QStringLiteral("integer"), std::nullopt, 1},
                    {QStringLiteral("revenue"), QStringLiteral("numeric"), std::nullopt, 2}};
    // The cell values are derived from the row number, so they vary but repeat from run to run:
    // row 30 gets day 03 (30 % 28 + 1), and row 50 gets 39 orders (350 % 311). The modulus of 28
    // keeps each day valid in any month.
    for (int row = 0; row < CachedQueryData::rowLimit; ++row) {
        CachedQueryData::Row cells;
        cells.insert(QStringLiteral("day"), QStringLiteral("2026-01-%1").arg(row % 28 + 1, 2, 10, QLatin1Char('0')));
        cells.insert(QStringLiteral("orders"), QString::number(row * 7 % 311));
        cells.insert(QStringLiteral("revenue"), QString::number(row * 13.25, 'f', 2));
        data.rows.push_back(cells);
    }
    // The total equals the number of rows held, so the cache describes a complete result and not a
    // cut one.
    data.totalCount = CachedQueryData::rowLimit;
    return data;
}

QUuid makeMixedNotebook(TestApplicationEnvironment &app)
{
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    const CachedQueryData rows = cachedRows();
    // One transaction takes in all 300 saves, so the setup does not pay for a commit per block.
    app.store->transaction([&] {
        NotebookStore records(*app.store);
        const std::vector<NotebookBlockKind> kinds = mixedKinds(300);
        for (int i = 0; i < static_cast<int>(kinds.size()); ++i) {
            NotebookBlock block(notebook->id(), kinds[static_cast<size_t>(i)], i);
            switch (block.blockType()) {
            case NotebookBlockKind::query: {
                block.setBlockHeight(380);
                QueryBlockConfig config;
                config.queryText = QStringLiteral("select day, orders, revenue from daily_orders");
                // The index keeps output names distinct within the notebook: block 12 becomes
                // orders_12.
                config.outputName = QStringLiteral("orders_%1").arg(i);
                block.setQueryConfig(config);
                block.setCachedQueryData(rows);
                break;
            }
            case NotebookBlockKind::text:
                block.setBlockHeight(140);
                block.setTextContent(QStringLiteral("# Section %1\nThe **busiest** day was *Friday*.").arg(i));
                break;
            case NotebookBlockKind::chart:
                block.setBlockHeight(300);
                break;
            case NotebookBlockKind::singleValue:
                block.setBlockHeight(120);
                // Set only when the block before is a single value too, so in a run of three the
                // first is false and the next two are true. The test for i > 0 must come first, as
                // index -1 would read outside the vector.
                block.setNotebookInline(i > 0 && kinds[static_cast<size_t>(i - 1)] == NotebookBlockKind::singleValue);
                break;
            }
            records.save(block);
        }
    });
    return notebook->id();
}

QUuid makeLongTextNotebook(TestApplicationEnvironment &app)
{
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    NotebookBlock block(notebook->id(), NotebookBlockKind::text, 0);
    block.setBlockHeight(600);
    QStringList lines;
    // Every fiftieth line is a heading, which makes 100 headings among 4,900 lines with inline
    // markup.
    for (int line = 0; line < 5000; ++line)
        lines << (line % 50 == 0 ? QStringLiteral("## Heading %1").arg(line)
                                 : QStringLiteral("Line %1 with **bold** and `code` words.").arg(line));
    // The join puts breaks between lines and none after the last, so the text has exactly 5,000
    // lines and no empty one at the end.
    block.setTextContent(lines.join(QLatin1Char('\n')));
    NotebookStore(*app.store).save(block);
    return notebook->id();
}

// One open notebook body in its own window.
struct OpenCanvas {
    OpenCanvas(TestApplicationEnvironment &app, InterfaceEnvironment &interface, const QUuid &notebookId)
    {
        // The frame is attached and given its size before the canvas exists, because the canvas
        // copies the frame's rectangle once, below.
        frame = std::make_unique<QWidget>();
        interface.attach(frame.get());
        WindowReader::markAsWindow(frame.get());
        frame->resize(windowSize);
        data = std::make_unique<NotebookTabModels>(notebookId, app.environment);
        // Loaded before the canvas is built on these models, so loading counts towards any clock
        // started ahead of this constructor, as in firstFrame.
        data->load();
        // The frame is the Qt parent and so deletes the canvas; the models are lent to it as a
        // plain pointer.
        canvas = new NotebookBlocksController(data.get(), nullptr, app.notifications, frame.get());
        // The frame has no layout, so a later resize of the frame would not reach the canvas.
        canvas->setGeometry(frame->rect());
    }
    ~OpenCanvas()
    {
        // The order matters: deleting the frame deletes the canvas, which was given a pointer to
        // the models. Left to themselves the members would go in reverse order of declaration, the
        // models first, and the canvas would outlive them.
        frame.reset();
        data.reset();
    }
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<NotebookTabModels> data;
    // Owned by frame through the Qt parent, so it must not be deleted on its own.
    NotebookBlocksController *canvas = nullptr;
};

double firstFrame(TestApplicationEnvironment &app, InterfaceEnvironment &interface, const QUuid &notebookId)
{
    QElapsedTimer clock;
    // Started before the canvas is opened, so the figure takes in loading the models and building
    // the blocks as well as the paint.
    clock.start();
    OpenCanvas open(app, interface, notebookId);
    // In place before show(), so the very first paint cannot slip by unseen.
    PaintWatch watch(open.canvas->viewport());
    open.frame->show();
    while (!watch.painted)
        QCoreApplication::processEvents();
    // The value is computed before the locals are destroyed, so tearing down the canvas is not
    // counted.
    return millisecondsSince(clock);
}

std::vector<double> dragFrames(TestApplicationEnvironment &app, InterfaceEnvironment &interface, const QUuid &notebookId)
{
    OpenCanvas open(app, interface, notebookId);
    open.frame->show();
    QCoreApplication::processEvents();
    NotebookBlocksController *canvas = open.canvas;
    QWidget *viewport = canvas->viewport();
    // The drag calls take global coordinates, so points in the viewport are mapped first, here and
    // on each move.
    canvas->drags()->begin(0, viewport->mapToGlobal(QPointF(200, 100)));
    std::vector<double> frames;
    // The pointer sits in the bottom scroll zone, wandering so the target changes too.
    for (int frame = 0; frame < 240; ++frame) {
        QElapsedTimer clock;
        clock.start();
        // Over 40 frames x runs from 200 to 980 in steps of 20, while y stays 30 to 34 pixels
        // above the bottom edge. Frame 43, for instance, points at x 260 and 33 pixels above the
        // edge.
        const QPointF pointer(200 + (frame % 40) * 20, viewport->height() - 30 - (frame % 5));
        canvas->drags()->move(viewport->mapToGlobal(pointer));
        // The step here is the frame's one step: the scroll timer's own would add a second step
        // and paint to frames it happens to fall in.
        if (auto *scrollTimer = canvas->drags()->dragController()->findChild<QTimer *>())
            scrollTimer->stop();
        // Comes after the move, so the step and the paint that follows belong to the pointer
        // position of this frame.
        canvas->drags()->dragController()->performAutoScrollStep();
        paintFrame();
        frames.push_back(millisecondsSince(clock));
    }
    // A bar still at 0 means the frames were painted without any scrolling and do not measure what
    // they should. The warning goes to stderr and the frames are returned all the same.
    if (canvas->verticalScrollBar()->value() == 0)
        std::fprintf(stderr, "the drag did not scroll the canvas\n");
    canvas->drags()->cancel();
    return frames;
}

std::vector<double> layoutPasses()
{
    // Every block gets the height 380 whatever its kind, and single values follow the same inline
    // rule as in makeMixedNotebook.
    std::vector<NotebookLayoutBlock> input;
    const std::vector<NotebookBlockKind> kinds = mixedKinds(1000);
    for (size_t i = 0; i < kinds.size(); ++i)
        input.push_back({kinds[i], 380, i > 0 && kinds[i] == NotebookBlockKind::singleValue
                                            && kinds[i - 1] == NotebookBlockKind::singleValue});
    NotebookGridLayout layout;
    std::vector<double> times;
    for (int pass = 0; pass < 200; ++pass) {
        QElapsedTimer clock;
        clock.start();
        // The width switches between 1400 and 1399, so no pass repeats the input of the one before
        // and a result kept for an unchanged width could not answer it. The layout object is
        // shared by all 200 passes.
        layout.prepare(input, 1400 - pass % 2);
        times.push_back(millisecondsSince(clock));
    }
    return times;
}

std::vector<double> keysInLongText(TestApplicationEnvironment &app, InterfaceEnvironment &interface,
                                   const QUuid &notebookId)
{
    OpenCanvas open(app, interface, notebookId);
    open.frame->show();
    QCoreApplication::processEvents();
    // The cast gives null if the first item is not a text item, and the function then returns no
    // times at all.
    auto *item = qobject_cast<NotebookTextItem *>(open.canvas->item(0));
    if (!item)
        return {};
    QTextEdit *editor = item->textView();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    // Block numbers count from zero, so typing happens halfway down, with thousands of lines
    // before and after the cursor. The cursor is a copy and has no effect on the editor until
    // setTextCursor hands it back.
    cursor.setPosition(editor->document()->findBlockByNumber(2500).position() + 10);
    editor->setTextCursor(cursor);
    // Lets the work caused by the focus and the cursor jump finish, so the first timed key does
    // not pay for it.
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (int key = 0; key < 200; ++key) {
        QElapsedTimer clock;
        clock.start();
        // sendEvent delivers at once and takes no ownership, so the events can live on the stack.
        // The text "a" is what gets inserted, and each key makes the same line one character
        // longer.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(editor, &release);
        paintFrame();
        times.push_back(millisecondsSince(clock));
    }
    return times;
}

// The figure of a round that reports its p99, not its median.
struct P99Rounds {
    // The two lists run in parallel, with one entry per call of add.
    std::vector<double> values;
    std::vector<double> medians;
    void add(const std::vector<double> &times)
    {
        values.push_back(spreadOf(times).p99);
        medians.push_back(spreadOf(times).median);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestApplicationEnvironment app;
    AppearanceService appearance(AppearanceService::Scope::environment, app.notifications);
    InterfaceEnvironment interface;
    // A plain pointer; appearance is declared first and is therefore destroyed after interface.
    interface.appearance = &appearance;
    const QUuid mixed = makeMixedNotebook(app);
    const QUuid longText = makeLongTextNotebook(app);

    std::vector<double> firstFrames;
    FrameRounds dragRounds;
    P99Rounds drag;
    P99Rounds keys;
    RoundTimings layout;
    std::vector<double> layoutWorst;
    // Every round takes all the measurements in turn, so a slow spell of the machine touches them
    // alike instead of spoiling one.
    for (int round = 0; round < rounds; ++round) {
        firstFrames.push_back(firstFrame(app, interface, mixed));
        const std::vector<double> frames = dragFrames(app, interface, mixed);
        drag.add(frames);
        // The plain loop runs right after the drag at the same window size, so both figures come
        // from much the same load on the machine.
        dragRounds.add(spreadOf(frames).p99, plainLoopMedian(windowSize));
        const std::vector<double> passes = layoutPasses();
        layout.addRound(passes);
        // Kept beside the round's timings because a single slow pass would vanish in the median.
        layoutWorst.push_back(spreadOf(passes).max);
        keys.add(keysInLongText(app, interface, longText));
    }
    // The minimum is printed twice, as the best figure and as the low end of the range: rounds of
    // 5, 3 and 4 ms give best 3, rounds 3 .. 5, median 4.
    const auto report = [](const char *what, const std::vector<double> &values, const char *target) {
        const Spread spread = spreadOf(values);
        std::printf("%-46s best %8.3f ms   rounds %.3f .. %.3f ms, median %.3f   (target: %s)\n", what, spread.min,
                    spread.min, spread.max, spread.median, target);
    };
    std::printf("notebook_canvas, offscreen %d x %d, %d alternating rounds\n", windowSize.width(), windowSize.height(),
                rounds);
    report("first frame, 300 mixed blocks", firstFrames, "under 300 ms");
    std::printf("load average %.1f\n", loadAverage());
    const bool dragPasses = dragRounds.report("drag with auto-scroll, p99 frame", 12);
    report("drag with auto-scroll, median frame", drag.medians, "p99 under 12 ms");
    report("layout of 1,000 blocks, median pass", layout.roundMedians, "under 1 ms");
    report("layout of 1,000 blocks, slowest pass", layoutWorst, "under 1 ms");
    report("key in a 5,000-line text block, p99", keys.values, "p99 under 12 ms");
    report("key in a 5,000-line text block, median", keys.medians, "p99 under 12 ms");
    std::printf("%s\n", dragPasses ? "PASS" : "FAIL");
    return dragPasses ? 0 : 1;
}
