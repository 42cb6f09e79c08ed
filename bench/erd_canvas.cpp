// The schema canvas offscreen at 1600 x 1000 with 300 tables of 12 columns and 400 foreign keys,
// placed by the reader's layered layout: (a) a full repaint at zoom 0.5 and (b) at zoom 1, (c) a
// card-drag step by mouse with the frame it asks for, (d) nodeAt and (e) edgeAt at random points.
// Seven alternating rounds, each beside the plain painting loop; the best round is the figure.

#include "services/erd/ERDSchemaReader.h"
#include "ui/canvas/CanvasView.h"

#include "PaintCounter.h"
#include "PlainLoop.h"
#include "Spread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>

#include <algorithm>

#include <cstdio>
#include <vector>

namespace {

// Builds a schema document from a fixed seed, shows it in one view and times painting, dragging
// and hit testing on it. repaints has centre place the viewport before any timer starts, and
// dragSteps calls repaints to reach a known zoom before it sends mouse events. main pairs each
// round's median with one of the plain loop, then prints the figures and turns them into the exit
// code. The steps share the view, so each leaves its viewport to whatever runs next.
constexpr int tableCount = 300;
constexpr int columnCount = 12;
constexpr int edgeCount = 400;
constexpr int rounds = 7;

// The seed gives the same choice of edges on every run, though the ids are new each time. Layout
// comes last because it needs the card sizes and both adjacency maps complete.
CanvasDocument benchDocument()
{
    QRandomGenerator random(7);
    CanvasDocument document;
    for (int t = 0; t < tableCount; ++t) {
        ERDTableData table;
        table.tableName = QStringLiteral("table_%1").arg(t);
        for (int c = 0; c < columnCount; ++c)
            table.columns.append({QStringLiteral("column_%1").arg(c), c == 0 ? QStringLiteral("bigint") : QStringLiteral("character varying"),
                                  c == 0, c % 4 == 1, c % 3 == 2, std::nullopt});
        CanvasNode node;
        node.id = QUuid::createUuid();
        node.size = {ERDSchemaReader::cardWidth, ERDSchemaReader::rowHeight * columnCount + ERDSchemaReader::cardChrome};
        node.kind = NodeKind::erdTable(std::move(table));
        document.nodes.append(node);
    }
    // Each card gets an entry before any edge is added, so a table without keys is still present
    // in both maps.
    ERDSchemaReader::Adjacency outgoing, incoming;
    for (const CanvasNode &node : std::as_const(document.nodes)) {
        outgoing.insert(node.id, {});
        incoming.insert(node.id, {});
    }
    // The two ends are drawn independently, so a table may refer to itself and a pair may repeat.
    // A repeat stays a separate edge in the document but adds nothing to the adjacency sets.
    for (int e = 0; e < edgeCount; ++e) {
        const CanvasNode &source = document.nodes[int(random.bounded(tableCount))];
        const CanvasNode &target = document.nodes[int(random.bounded(tableCount))];
        CanvasEdge edge;
        edge.id = QUuid::createUuid();
        edge.sourceNodeId = source.id;
        // bounded(11) gives 0 to 10, so the source is one of column_1 to column_11 and never the
        // key column_0, which the target end uses.
        edge.sourcePort = QStringLiteral("column_%1").arg(1 + random.bounded(columnCount - 1));
        edge.targetNodeId = target.id;
        edge.targetPort = QStringLiteral("column_0");
        document.edges.append(edge);
        outgoing[source.id].insert(target.id);
        incoming[target.id].insert(source.id);
    }
    ERDSchemaReader::layoutNodes(document.nodes, outgoing, incoming);
    return document;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Centres the view on the middle of the cards at that zoom; the number of cards in view.
int centre(CanvasView &view, double zoom)
{
    CanvasDocument document = view.document();
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (const CanvasNode &node : std::as_const(document.nodes)) {
        minX = std::min(minX, node.position.x);
        minY = std::min(minY, node.position.y);
        maxX = std::max(maxX, node.position.x + node.size.width);
        maxY = std::max(maxY, node.position.y + node.size.height);
    }
    // The offset puts the middle of the bounds at (800, 500), the middle of the view. With cards
    // from x = 0 to 4000 at zoom 0.5 it is 800 - 2000 * 0.5 = -200, and canvas x 2000 then lands
    // on 2000 * 0.5 - 200 = 800.
    document.viewport = {{800 - (minX + maxX) / 2 * zoom, 500 - (minY + maxY) / 2 * zoom}, zoom};
    view.setDocument(document);
    // The view's corners in canvas units bound the visible area. A card counts when it overlaps
    // that area even partly; one that merely touches the border does not.
    const CanvasPoint low = view.toCanvas({0, 0});
    const CanvasPoint high = view.toCanvas({1600, 1000});
    int shown = 0;
    for (const CanvasNode &node : std::as_const(document.nodes))
        if (node.position.x < high.x && node.position.x + node.size.width > low.x && node.position.y < high.y
            && node.position.y + node.size.height > low.y)
            ++shown;
    return shown;
}

// Centring and counting happen before the first timer starts, so neither is part of the returned
// times, which are in milliseconds, one per repaint.
std::vector<double> repaints(CanvasView &view, double zoom, int count, int *shown = nullptr)
{
    const int inView = centre(view, zoom);
    if (shown)
        *shown = inView;
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        // repaint paints before it returns, whereas update would only post a request and leave the
        // timer with nothing to measure.
        view.repaint();
        times.push_back(elapsedMs(timer));
    }
    return times;
}

// buttons is the state after the event: left while pressing or dragging, none on release.
// sendEvent runs the handler before returning, so a caller can time it directly.
void send(CanvasView &view, QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// The target is only printed here; main does the judging.
void print(const char *what, const Spread &s, const char *unit, double target)
{
    std::printf("%s: median %.3f %s (min %.3f, p99 %.3f, max %.3f); target < %.0f %s\n", what, s.median, unit, s.min,
                s.p99, s.max, target, unit);
}

// What the event loop paints for the next frame: the parts the view asked for.
void paintFrame()
{
    // Only update requests are delivered, so timers and other queued events stay out of the
    // measured step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// One drag of the card nearest the view's middle at zoom 0.5: each step is a mouse move and the
// frame it asks for. Empty when no card is there or a step painted nothing.
std::vector<double> dragSteps(CanvasView &view, int count)
{
    // Sets the zoom and position that the search below relies on; the paint time is dropped.
    repaints(view, 0.5, 1);
    const QPointF start(800, 500);
    std::optional<CanvasNode> card;
    // Probes from the middle to the right in steps of 20 pixels, up to x = 1580, and stops at the
    // first card hit.
    for (int dx = 0; !card && dx < 800; dx += 20)
        card = view.nodeAt(view.viewPoint(start + QPointF(dx, 0)));
    if (!card)
        return {};
    // The grab point lies 20 canvas units inside the card's top left corner, converted to widget
    // coordinates because mouse events use those.
    const QPointF grab = view.widgetPosition(view.toView({card->position.x + 20, card->position.y + 20}));
    send(view, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // Paints whatever the press asked for now, so that the first timed step does not pay for it.
    paintFrame();
    PaintCounter painted(&view);
    std::vector<double> steps;
    for (int i = 1; i <= count; ++i) {
        const int before = painted.count;
        QElapsedTimer timer;
        timer.start();
        // Offsets are taken from the grab point and do not add up: step 49 is at (49, 19), step 50
        // at (0, 20). Two steps in a row always differ, so each move has something to change.
        send(view, QEvent::MouseMove, grab + QPointF(i % 50, i % 30), Qt::LeftButton);
        paintFrame();
        steps.push_back(elapsedMs(timer));
        // A step without a paint would look fast while measuring no frame, so the whole series is
        // rejected and main ends the run.
        if (painted.count == before)
            return {};
    }
    send(view, QEvent::MouseButtonRelease, grab, Qt::NoButton);
    // A click on the empty corner ends the selection, so the next round starts alike.
    send(view, QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton);
    send(view, QEvent::MouseButtonRelease, QPointF(1, 1), Qt::NoButton);
    paintFrame();
    return steps;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CanvasView view;
    view.resize(1600, 1000);
    view.setDocument(benchDocument());
    view.show();
    QApplication::processEvents();
    repaints(view, 0.5, 3); // warm the fonts and symbols

    int shownAtHalf = 0, shownAtFull = 0;
    FrameRounds half, full, drag;
    for (int round = 0; round < rounds; ++round) {
        // The plain loop runs right after each measurement, so both see a similar machine load.
        half.add(spreadOf(repaints(view, 0.5, 20, &shownAtHalf)).median, plainLoopMedian(view.size()));
        full.add(spreadOf(repaints(view, 1, 20, &shownAtFull)).median, plainLoopMedian(view.size()));
        const std::vector<double> steps = dragSteps(view, 60);
        if (steps.empty()) {
            std::printf("(c) no card under the middle of the view, or a drag step painted nothing\nFAIL\n");
            return 1;
        }
        drag.add(spreadOf(steps).median, plainLoopMedian(view.size()));
    }

    QRandomGenerator random(11);
    std::vector<double> nodeHits, edgeHits;
    // The view is still at zoom 0.5 from the last drag round. Both lookups get the same point, in
    // view coordinates, and the timer restarts between them so that storing the first time is not
    // charged to edgeAt.
    for (int i = 0; i < 2000; ++i) {
        const CanvasPoint p{random.bounded(1600.0), random.bounded(1000.0)};
        QElapsedTimer timer;
        timer.start();
        (void)view.nodeAt(p);
        nodeHits.push_back(elapsedMs(timer));
        timer.restart();
        (void)view.edgeAt(p);
        edgeHits.push_back(elapsedMs(timer));
    }

    std::printf("erd_canvas: %d tables x %d columns, %d edges, 1600 x 1000 offscreen, %d alternating rounds, load "
                "average %.1f\n",
                tableCount, columnCount, edgeCount, rounds, loadAverage());
    std::printf("cards in view: %d at zoom 0.5, %d at zoom 1; card pictures held: %lld (%.1f MB)\n", shownAtHalf,
                shownAtFull, static_cast<long long>(view.cardPictures().count()),
                double(view.cardPictures().byteCount()) / 1e6);
    bool pass = half.report("(a) full repaint at zoom 0.5, median", 8);
    // report stands before && so that it runs and prints even when an earlier figure has failed.
    pass = full.report("(b) full repaint at zoom 1, median", 16) && pass;
    pass = drag.report("(c) card-drag step with its frame, median", 8) && pass;
    const Spread node = spreadOf(nodeHits);
    const Spread edge = spreadOf(edgeHits);
    print("(d) nodeAt", node, "ms", 1);
    print("(e) edgeAt", edge, "ms", 1);
    // The 99th percentile is judged, not the maximum, so a lone slow lookup among the 2000 does
    // not fail the run.
    pass = pass && node.p99 < 1 && edge.p99 < 1;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
