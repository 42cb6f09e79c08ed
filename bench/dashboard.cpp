// The dashboard grid offscreen at 1400 x 1000 with 100 cards in rows of one to three, over the
// tests' application environment: (a) a width-resize step of a card's strip by mouse, with the
// relayout and repaint, and (b) a drag-move step of a card's grip by mouse: drop intent, drop
// visuals, the gap's geometry and the repaint.

#include "support/TestApplicationEnvironment.h"

#include "model/notebook/NotebookStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/dashboards/DashboardBaseItem.h"
#include "ui/notebook/dashboards/DashboardGridController.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/kit/InterfaceEnvironment.h"

#include "Spread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdio>
#include <vector>

namespace {

constexpr int cardCount = 100;
constexpr double targetMs = 8;

double elapsedMs(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

void send(QWidget *widget, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void print(const char *what, const Spread &s)
{
    std::printf("%s: median %.3f ms (min %.3f, p99 %.3f, max %.3f); target < %.0f ms\n", what, s.median, s.min, s.p99,
                s.max, targetMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestApplicationEnvironment environment;
    const std::shared_ptr<Notebook> notebook = NotebookStore(*environment.store).createNotebook();
    const NotebookBlockKind kinds[] = {NotebookBlockKind::text, NotebookBlockKind::text, NotebookBlockKind::query,
                                       NotebookBlockKind::singleValue};
    for (int index = 0; index < cardCount; ++index) {
        NotebookBlock block(notebook->id(), kinds[index % 4], index);
        block.setTitle(QStringLiteral("Card %1").arg(index));
        block.setDashboardSortOrder(index);
        // Rows of one, two and three cards in turn.
        const int place = index % 6;
        block.setDashboardInline(place == 2 || place == 4 || place == 5);
        block.setBlockWidthFraction(place == 0 ? 1.0 : place < 3 ? 0.5 : 1.0 / 3);
        if (block.blockType() == NotebookBlockKind::text)
            block.setTextContent(QStringLiteral("## Notes %1\nSome **bold** words and `code`.").arg(index));
        NotebookStore(*environment.store).save(block);
    }
    NotebookTabModels data(notebook->id(), environment.environment);
    data.load();
    InterfaceEnvironment interface;
    QWidget frame;
    interface.attach(&frame);
    frame.resize(1400, 1000);
    auto *grid = new DashboardGridController(&data, nullptr, environment.notifications, &frame);
    grid->setGeometry(frame.rect());
    frame.show();
    for (int turn = 0; turn < 10; ++turn)
        QApplication::processEvents();
    grid->viewport()->repaint();

    // (a) The width strip of the first card of a row of two, 200 steps back and forth.
    DashboardBaseItem *resized = grid->cardAt(1);
    BlockResizeHandle *strip = resized->widthResizeHandle();
    const QPointF start = strip->mapToGlobal(QPointF(strip->rect().center()));
    send(strip, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    std::vector<double> resizeSteps;
    for (int step = 1; step <= 200; ++step) {
        const QPointF to = start + QPointF((step / 20) % 2 == 0 ? step % 20 * 4 : (20 - step % 20) * 4, 0);
        QElapsedTimer timer;
        timer.start();
        send(strip, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        grid->viewport()->repaint();
        resizeSteps.push_back(elapsedMs(timer));
    }
    send(strip, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();

    // (b) A card's grip dragged down over the rows and back: the target, its visuals and the gap change as it goes.
    DashboardDragHandle *grip = grid->cardAt(6)->dragHandle();
    const QPointF gripAt = grip->mapToGlobal(QPointF(grip->rect().center()));
    send(grip, QEvent::MouseButtonPress, gripAt, Qt::LeftButton, Qt::LeftButton);
    const QPointF top = grid->viewport()->mapToGlobal(QPointF(300, 120));
    std::vector<double> dragSteps;
    int intents = 0;
    std::optional<DashboardDropIntent> last;
    for (int step = 0; step < 300; ++step) {
        const double y = (step / 150) % 2 == 0 ? step % 150 * 5 : (150 - step % 150) * 5;
        QElapsedTimer timer;
        timer.start();
        send(grip, QEvent::MouseMove, top + QPointF(step % 40 * 20, y), Qt::NoButton, Qt::LeftButton);
        grid->viewport()->repaint();
        dragSteps.push_back(elapsedMs(timer));
        if (grid->currentDropIntent() != last) {
            last = grid->currentDropIntent();
            ++intents;
        }
    }
    // Cancelled, so the bench leaves the dashboard as it found it.
    send(grip, QEvent::MouseButtonPress, gripAt, Qt::RightButton, Qt::LeftButton | Qt::RightButton);

    std::printf("dashboard: %d cards, 1400 x 1000 offscreen, %d cards on screen\n", cardCount,
                int(grid->gridLayout().itemsIn(QRectF(0, grid->verticalScrollBar()->value(), 1400, 1000)).size()));
    const Spread resize = spreadOf(resizeSteps);
    const Spread drag = spreadOf(dragSteps);
    print("(a) width-resize step with relayout and repaint", resize);
    print("(b) drag-move step: intent, visuals, geometry, repaint", drag);
    std::printf("drop targets met during the drag: %d\n", intents);
    const bool pass = resize.median < targetMs && drag.median < targetMs && intents > 5;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
