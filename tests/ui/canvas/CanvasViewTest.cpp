/*
 * Exercises a CanvasView from outside with simulated mouse, key, wheel, pinch and accessibility
 * events, then checks the document, selection and hover state it ends up with. Most tests start
 * from a fresh Diagram, which holds a view with a known three-card document, a pointer that acts
 * on it and counters fed by the view's callbacks. Points are in view or canvas units, both with y
 * growing upwards, and toView and toCanvas convert between them through the viewport's offset and
 * zoom. Drag ends and double-clicks reach the callbacks on a later turn of the event loop, so
 * tests call processEvents before reading those counters.
 */
#include "ui/canvas/CanvasTestSupport.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Two cards side by side and one across: orders (0..280 x 0..140) references users (400..680 x
// 0..112) from row 1 to row 0, both centred at y 50, so the edge runs straight along y 50 with
// its middle at x 340; "notes" (200..480 x 100..184) overlaps orders' top right corner and is
// drawn above it.
const CanvasPoint onTheEdge{340, 50};
// The callbacks capture this, so a Diagram has to stay where it was built; the test that needs to
// end one early holds it by pointer. The default zoom of 1 and zero offset make view points and
// canvas points the same numbers, which many tests rely on when they pass plain coordinates.
struct Diagram {
    Diagram(double zoom = 1, CanvasPoint offset = {0, 0})
    {
        view.resize(800, 600);
        CanvasDocument document;
        // The order in the document matters as well as the places: hover prefers the later card,
        // and the accessibility test expects users as child 1. The last argument lifts notes to
        // zIndex 1.
        document.nodes = {tableNode("orders", {0, 0}, {"id", "user_id", "total"}), tableNode("users", {400, 0}, {"id", "name"}),
                          tableNode("notes", {200, 100}, {"id"}, 1)};
        // Built from the nodes already in the document, so that the edge refers to these very
        // cards.
        document.edges = {foreignKey(document.nodes[0], "user_id", document.nodes[1], "id")};
        document.viewport = {offset, zoom};
        view.setDocument(document);
        view.onZoomChanged = [this] { ++zoomChanges; };
        view.onNodeDragEnded = [this] { ++dragEnds; };
        view.onNodeDoubleClicked = [this](const CanvasNode &node) { doubleClicked << node.kind.erdTableData()->tableName; };
    }
    // Looks the card up by table name in the current document on each call, so a position or
    // zIndex read after a gesture is the new one. An unknown name throws, which fails the test
    // instead of giving back a card that does not exist.
    const CanvasNode &node(const QString &name) const
    {
        for (const CanvasNode &n : view.document().nodes)
            if (n.kind.erdTableData()->tableName == name)
                return n;
        throw std::runtime_error("no such card");
    }
    QUuid id(const QString &name) const { return node(name).id; }
    // A view point inside the card, given in canvas units from its corner.
    CanvasPoint inside(const QString &name, double dx = 20, double dy = 20) const
    {
        const CanvasNode &n = node(name);
        // For example, orders at zoom 0.5 with no offset: canvas (20, 20) becomes view point (10,
        // 10).
        return view.toView({n.position.x + dx, n.position.y + dy});
    }

    CanvasView view;
    // Declared after view because it is initialised from it, and members are initialised in the
    // order of declaration.
    CanvasPointer pointer{view};
    int zoomChanges = 0;
    int dragEnds = 0;
    QStringList doubleClicked;
};

TEST(CanvasView, StartsEmptyAtHalfZoomWithTheOriginAtTheBottomLeft)
{
    CanvasView view;
    view.resize(400, 300);
    EXPECT_EQ(view.document().viewport, (CanvasViewport{{0, 0}, 0.5}));
    // Widget points count y downwards from the top, so the bottom left of a 300 high widget is (0,
    // 300) there and (0, 0) as a view point.
    EXPECT_EQ(view.viewPoint(QPointF(0, 300)), (CanvasPoint{0, 0}));
    // Dividing by the zoom: 100 / 0.5 = 200 and 50 / 0.5 = 100.
    EXPECT_EQ(view.toCanvas({100, 50}), (CanvasPoint{200, 100}));
    EXPECT_FALSE(view.nodeAt({10, 10}));
    EXPECT_FALSE(view.edgeAt({10, 10}));
}

TEST(CanvasView, HitTestsTakeTheTopmostCardAndHalfOpenBorders)
{
    Diagram d;
    struct Case {
        CanvasPoint canvas;
        const char *card; // nullptr: none
    };
    const Case cases[] = {
        {{0, 0}, "orders"},       // left and bottom borders are inside
        {{279.9, 139.9}, "notes"}, // inside both: the later, higher card
        {{150, 139.9}, "orders"},
        {{280, 50}, nullptr},     // right border is outside
        {{100, 140}, nullptr},    // top border is outside
        {{210, 110}, "notes"},
        {{679, 111}, "users"},
    };
    for (const Case &c : cases) {
        const auto hit = d.view.nodeAt(d.view.toView(c.canvas));
        EXPECT_EQ(hit ? hit->kind.erdTableData()->tableName : QString(), QString::fromLatin1(c.card ? c.card : ""))
            << c.canvas.x << "," << c.canvas.y;
    }
    // Equal zIndex: the later one in the document wins.
    CanvasDocument same;
    // Neither card is given a zIndex, so they tie, and they cover the same area: only their order
    // in the document can decide.
    same.nodes = {tableNode("a", {0, 0}), tableNode("b", {0, 0})};
    same.viewport = {{0, 0}, 1};
    CanvasView view;
    view.setDocument(same);
    EXPECT_EQ(view.nodeAt({5, 5})->kind.erdTableData()->tableName, "b");
    EXPECT_EQ(view.sortedNodes()[1].kind.erdTableData()->tableName, "b");
}

TEST(CanvasView, EdgeToleranceIsSixCanvasUnitsAtEveryZoom)
{
    for (double zoom : {0.25, 1.0, 4.0}) {
        // The offset is not zero, so a hit test that ignored it would miss the edge.
        Diagram d(zoom, {10, 20});
        const auto near = [&](double dx, double dy) {
            // The distances are given in canvas units and turned into view points here. Six units
            // are 1.5 view points at zoom 0.25 and 24 at zoom 4, so a tolerance kept in view
            // points would fail at one end or the other.
            return d.view.edgeAt(d.view.toView({onTheEdge.x + dx, onTheEdge.y + dy})).has_value();
        };
        EXPECT_TRUE(near(0, 0)) << zoom;
        EXPECT_TRUE(near(-40, 5.9)) << zoom;
        EXPECT_TRUE(near(30, -5.9)) << zoom;
        EXPECT_FALSE(near(0, 6.1)) << zoom;
        EXPECT_FALSE(near(-40, -6.1)) << zoom;
        // The edge ends at x 400, and 340 + 66.1 = 406.1 lies 6.1 units beyond it.
        EXPECT_FALSE(near(66.1, 0)) << zoom << ": past the end";
    }
}

TEST(CanvasView, ZoomKeepsTheAnchoredPointAndStaysWithinItsLimits)
{
    struct Case {
        double zoom;
        void (CanvasView::*step)();
        double expected;
    };
    // A step is 0.2 and the limits are 0.25 and 4: 3.9 + 0.2 stops at 4.0, and 0.3 - 0.2 stops at
    // 0.25. At a limit a further step changes nothing.
    const Case cases[] = {
        {0.5, &CanvasView::zoomIn, 0.7},  {3.9, &CanvasView::zoomIn, 4.0}, {4.0, &CanvasView::zoomIn, 4.0},
        {0.3, &CanvasView::zoomOut, 0.25}, {0.25, &CanvasView::zoomOut, 0.25}, {2.0, &CanvasView::resetZoom, 1.0},
    };
    for (const Case &c : cases) {
        Diagram d(c.zoom, {37, -12});
        // The middle of the 800 x 600 view, which is the point the three steps hold in place.
        const CanvasPoint centre{400, 300};
        const CanvasPoint before = d.view.toCanvas(centre);
        (d.view.*c.step)();
        EXPECT_NEAR(d.view.document().viewport.zoomLevel, c.expected, 1e-12) << c.zoom;
        const CanvasPoint after = d.view.toCanvas(centre);
        EXPECT_NEAR(after.x, before.x, 1e-9) << c.zoom;
        EXPECT_NEAR(after.y, before.y, 1e-9) << c.zoom;
    }
    Diagram d;
    d.view.applyZoom(0.5, {100, 100});
    // Canvas point (100, 100) must still appear at view point (100, 100): 100 * 1.5 - 50 = 100.
    EXPECT_EQ(d.view.document().viewport, (CanvasViewport{{-50, -50}, 1.5}));
    // Gives a notification put off to a later turn the chance to arrive, without which the zero
    // below would prove little.
    processEvents();
    EXPECT_EQ(d.zoomChanges, 0) << "the controller's own zoom steps notify nobody";
}

TEST(CanvasView, ClickingSelectsCardsAndEdgesWithCtrlToggling)
{
    Diagram d;
    d.pointer.click(d.inside("orders"));
    EXPECT_EQ(d.view.selectedNodeIds(), QSet<QUuid>{d.id("orders")});
    EXPECT_TRUE(d.view.isDashAnimationRunning());
    d.pointer.click(d.inside("users"), Qt::ControlModifier);
    EXPECT_EQ(d.view.selectedNodeIds(), (QSet<QUuid>{d.id("orders"), d.id("users")}));
    // A plain click on a selected card keeps the whole selection.
    d.pointer.click(d.inside("users"));
    EXPECT_EQ(d.view.selectedNodeIds().size(), 2);
    // Ctrl on a card that is already selected takes just that card out.
    d.pointer.click(d.inside("users"), Qt::ControlModifier);
    EXPECT_EQ(d.view.selectedNodeIds(), QSet<QUuid>{d.id("orders")});

    // An edge click clears the cards even with Ctrl; a card click clears the edges.
    const QUuid edge = d.view.document().edges[0].id;
    d.pointer.click(d.view.toView(onTheEdge), Qt::ControlModifier);
    EXPECT_TRUE(d.view.selectedNodeIds().isEmpty());
    EXPECT_FALSE(d.view.isDashAnimationRunning());
    // When the last card leaves the selection the animation stops and its phase goes back to 0.
    EXPECT_EQ(d.view.dashPhase(), 0);
    EXPECT_EQ(d.view.selectedEdgeIds(), QSet<QUuid>{edge});
    d.pointer.click(d.view.toView(onTheEdge), Qt::ControlModifier);
    EXPECT_TRUE(d.view.selectedEdgeIds().isEmpty());
    d.pointer.click(d.view.toView(onTheEdge));
    d.pointer.click(d.inside("orders"), Qt::ControlModifier);
    EXPECT_TRUE(d.view.selectedEdgeIds().isEmpty());

    // Empty canvas: a plain click clears both; with Ctrl the edges survive.
    d.pointer.click(d.view.toView(onTheEdge));
    // The point (700, 500) is clear of everything, since the cards end at x 680 and y 184.
    d.pointer.click(d.view.toView({700, 500}), Qt::ControlModifier);
    EXPECT_TRUE(d.view.selectedNodeIds().isEmpty());
    EXPECT_EQ(d.view.selectedEdgeIds(), QSet<QUuid>{edge});
    d.pointer.click(d.view.toView({700, 500}));
    EXPECT_TRUE(d.view.selectedEdgeIds().isEmpty());
}

TEST(CanvasView, EveryPressOnACardRaisesItAndAClickGivesTheCanvasFocus)
{
    Diagram d;
    QWidget window;
    auto *field = new QLineEdit(&window);
    // Done before the window is shown, so that canvas and field are shown together and the focus
    // can pass from one to the other.
    d.view.setParent(&window);
    window.show();
    field->setFocus();
    processEvents();
    // Asks the window for its focus widget, which Qt tracks even while the window is not the
    // active one, so the test does not depend on the desktop.
    ASSERT_EQ(window.focusWidget(), field);
    d.pointer.click(d.inside("orders"));
    const qint64 first = d.node("orders").zIndex;
    // One above the highest zIndex in the document, which was that of notes at 1.
    EXPECT_EQ(first, 2);
    d.pointer.click(d.inside("orders"));
    EXPECT_EQ(d.node("orders").zIndex, 3) << "already on top, raised again";
    // This point lies in the overlap with notes, which took hits there until orders was raised.
    EXPECT_EQ(d.view.nodeAt(d.view.toView({250, 130}))->kind.erdTableData()->tableName, "orders");
    EXPECT_EQ(window.focusWidget(), &d.view);
    // The window is declared after d and so is destroyed first, deleting its children. The view is
    // a member of d and was not allocated on its own, so it has to leave the window before that.
    d.view.setParent(nullptr);
}

TEST(CanvasView, DraggingACardMovesOnlyItInCanvasUnits)
{
    Diagram d(0.5);
    d.pointer.click(d.inside("users"));
    // Adds orders to the selected users, so the drag starts with two cards selected.
    d.pointer.press(d.inside("orders"), Qt::ControlModifier);
    d.pointer.drag({300, 300});
    d.pointer.release({300, 300});
    processEvents();
    EXPECT_EQ(d.dragEnds, 2) << "each press on a card ends with one drag end";
    EXPECT_EQ(d.view.selectedNodeIds().size(), 2);
    EXPECT_EQ(d.node("users").position, (CanvasPoint{400, 0})) << "only the pressed card moves";

    Diagram z(0.5);
    const CanvasPoint start = z.inside("orders");
    z.pointer.press(start);
    z.pointer.drag({start.x + 10, start.y - 4});
    z.pointer.release({start.x + 10, start.y - 4});
    EXPECT_EQ(z.node("orders").position, (CanvasPoint{20, -8})) << "10 view points at zoom 0.5 are 20 units";
    EXPECT_EQ(z.node("users").position, (CanvasPoint{400, 0}));
    EXPECT_EQ(z.dragEnds, 0) << "told on a later turn";
    processEvents();
    EXPECT_EQ(z.dragEnds, 1);

    // Ctrl-click on a selected card deselects it; the drag that follows leaves it in place.
    z.pointer.press(z.inside("orders"), Qt::ControlModifier);
    z.pointer.drag({300, 300});
    z.pointer.release({300, 300});
    EXPECT_EQ(z.node("orders").position, (CanvasPoint{20, -8}));
    processEvents();
    // The drag end is told for this press too, although no card moved.
    EXPECT_EQ(z.dragEnds, 2);
}

TEST(CanvasView, DraggingAnEdgeShiftsOnlyItsMiddle)
{
    Diagram d(2);
    const CanvasPoint middle = d.view.toView(onTheEdge);
    d.pointer.press(middle);
    d.pointer.drag({middle.x + 10, middle.y + 50});
    d.pointer.release({middle.x + 10, middle.y + 50});
    // 10 view points at zoom 2 are 5 canvas units. The 50 points upwards have no effect, as the
    // middle moves only sideways.
    EXPECT_DOUBLE_EQ(d.view.document().edges[0].midXOffset, 5);
    EXPECT_EQ(d.node("orders").position, (CanvasPoint{0, 0}));
    processEvents();
    EXPECT_EQ(d.dragEnds, 0);
}

TEST(CanvasView, ShiftOrAltDragPansAPlainDragDrawsABand)
{
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::AltModifier}) {
        Diagram d(0.5, {10, 10});
        d.pointer.press({700, 500}, modifier);
        d.pointer.drag({720, 470});
        d.pointer.release({720, 470});
        // The pointer went by (20, -30), which is added to the offset (10, 10) as it is.
        EXPECT_EQ(d.view.document().viewport.offset, (CanvasPoint{30, -20})) << "view units, not divided by the zoom";
        EXPECT_TRUE(d.view.selectedNodeIds().isEmpty());
    }
    Diagram d;
    // From above-left of everything to inside users: orders, users and notes meet the band.
    d.pointer.press({0, 300});
    // The band covers x 0 to 410 and y 10 to 300. It reaches only 10 units into users, so touching
    // a card is enough and covering it is not needed.
    d.pointer.drag({410, 10});
    EXPECT_TRUE(d.view.isRubberBanding());
    EXPECT_EQ(d.view.selectedNodeIds().size(), 3);
    // Pulled back to x 250 the band no longer reaches users at x 400, and the selection follows
    // while the button is still down.
    d.pointer.drag({250, 90});
    EXPECT_EQ(d.view.selectedNodeIds(), (QSet<QUuid>{d.id("orders"), d.id("notes")})) << "replaced, not extended";
    d.pointer.release({250, 90});
    EXPECT_FALSE(d.view.isRubberBanding());
    // A Ctrl band replaces the cards too.
    d.pointer.press({690, 5}, Qt::ControlModifier);
    d.pointer.drag({670, 15});
    d.pointer.release({670, 15});
    EXPECT_EQ(d.view.selectedNodeIds(), QSet<QUuid>{d.id("users")});
}

TEST(CanvasView, DeleteRemovesSelectedCardsWithTheirEdgesOnly)
{
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        Diagram d;
        // The key is the canvas's even where a window shortcut uses it.
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
        // Qt events start out accepted, so the flag is cleared first; what is read after sending
        // is then the view's own answer.
        override.ignore();
        QApplication::sendEvent(&d.view, &override);
        EXPECT_TRUE(override.isAccepted());
        QKeyEvent withCtrl(QEvent::ShortcutOverride, key, Qt::ControlModifier);
        withCtrl.ignore();
        QApplication::sendEvent(&d.view, &withCtrl);
        EXPECT_FALSE(withCtrl.isAccepted());

        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Only an edge selected: nothing goes, the edge loses its selection.
        d.pointer.click(d.view.toView(onTheEdge));
        QApplication::sendEvent(&d.view, &press);
        EXPECT_EQ(d.view.document().nodes.size(), 3);
        EXPECT_EQ(d.view.document().edges.size(), 1);
        EXPECT_TRUE(d.view.selectedEdgeIds().isEmpty());

        d.pointer.click(d.inside("users"));
        // This is canvas (300, 120), right of orders and above users, so no card but notes lies
        // under the pointer.
        d.pointer.click(d.inside("notes", 100, 20), Qt::ControlModifier);
        QApplication::sendEvent(&d.view, &press);
        QStringList left;
        for (const CanvasNode &node : d.view.document().nodes)
            left << node.kind.erdTableData()->tableName;
        EXPECT_EQ(left, QStringList{"orders"});
        EXPECT_TRUE(d.view.document().edges.isEmpty()) << "the edge to a table that stays goes too";
        EXPECT_TRUE(d.view.selectedNodeIds().isEmpty());
        EXPECT_FALSE(d.view.isDashAnimationRunning());
    }
}

TEST(CanvasView, ADoubleClickOnACardIsToldWithTheCardAndStartsNoDrag)
{
    Diagram d;
    const CanvasPoint p = d.inside("users");
    d.pointer.press(p);
    d.pointer.release(p);
    d.pointer.doubleClick(p);
    // The button is still down after the double-click, so this movement would shift the card if
    // the double-click had begun a drag.
    d.pointer.drag({p.x + 50, p.y});
    d.pointer.release({p.x + 50, p.y});
    EXPECT_TRUE(d.doubleClicked.isEmpty()) << "told on a later turn";
    processEvents();
    EXPECT_EQ(d.doubleClicked, QStringList{"users"});
    EXPECT_EQ(d.dragEnds, 1) << "only the first click's drag ended";
    EXPECT_EQ(d.node("users").position, (CanvasPoint{400, 0}));
    d.pointer.doubleClick(d.view.toView({700, 500}));
    processEvents();
    EXPECT_EQ(d.doubleClicked.size(), 1) << "empty canvas";

    // A view gone before the next turn tells nobody.
    auto gone = std::make_unique<Diagram>();
    int told = 0;
    // Counts in a local variable because the Diagram's own list is destroyed together with the
    // view.
    gone->view.onNodeDoubleClicked = [&told](const CanvasNode &) { ++told; };
    gone->pointer.doubleClick(gone->inside("orders"));
    gone.reset();
    processEvents();
    EXPECT_EQ(told, 0);
}

TEST(CanvasView, HoverFollowsTheRowsOfTheLaterCardInDocumentOrder)
{
    Diagram d;
    struct Case {
        CanvasPoint canvas;
        const char *card;
        std::optional<int> row;
    };
    // orders: top 140, header to 100, gap to 92, rows 92..64, 64..36, 36..8.
    const Case cases[] = {
        {{20, 120}, "orders", std::nullopt}, {{20, 95}, "orders", std::nullopt}, {{20, 91.9}, "orders", 0},
        {{20, 64}, "orders", 1},             {{20, 20}, "orders", 2},             {{20, 4}, "orders", std::nullopt},
        {{250, 150}, "notes", std::nullopt}, {{250, 130}, "notes", 0}, {{700, 300}, nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        d.pointer.move(d.view.toView(c.canvas));
        EXPECT_EQ(d.view.hoveredNodeId(), c.card ? std::optional<QUuid>(d.id(c.card)) : std::nullopt)
            << c.canvas.x << "," << c.canvas.y;
        EXPECT_EQ(d.view.hoveredColumnIndex(), c.row) << c.canvas.x << "," << c.canvas.y;
    }
    d.pointer.move(d.inside("users", 10, 30));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&d.view, &leave);
    // Once the pointer leaves the widget no card may stay highlighted.
    EXPECT_FALSE(d.view.hoveredNodeId());
}

TEST(CanvasView, WheelEventsPanOrZoomByTheirKind)
{
    struct Case {
        const char *what;
        QPoint pixels;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        Qt::ScrollPhase phase;
        bool touchpad;
        CanvasPoint offset; // after the event, from (0, 0) at zoom 1
        double zoom;
    };
    const QPoint none;
    // When zooming by z around (100, 100) the offset becomes 100 - 100 * z, so 1.12 gives -12 and
    // 0.88 gives 12. When panning by angle the delta is divided by 8: (16, 40) moves by 2 and 5.
    // The vertical sign flips because view points grow upwards. In the pixel case the angle has no
    // x, so the 6 can only come from the pixels.
    const Case cases[] = {
        {"a notch up zooms in around the pointer", none, {0, 120}, {}, Qt::NoScrollPhase, false, {-12, -12}, 1.12},
        {"a notch down zooms out", none, {0, -120}, {}, Qt::NoScrollPhase, false, {12, 12}, 0.88},
        {"a pixel delta pans", {6, 9}, {0, 72}, {}, Qt::NoScrollPhase, false, {6, -9}, 1},
        {"a scroll phase pans by the eighths", none, {16, 40}, {}, Qt::ScrollUpdate, false, {2, -5}, 1},
        {"a touchpad pans", none, {0, -24}, {}, Qt::NoScrollPhase, true, {0, 3}, 1},
        {"Ctrl with pixels zooms", {0, 10}, {0, 80}, Qt::ControlModifier, Qt::ScrollUpdate, true, {-8, -8}, 1.08},
        {"Ctrl with a notch zooms", none, {0, 120}, Qt::ControlModifier, Qt::NoScrollPhase, false, {-12, -12}, 1.12},
    };
    // A device of touchpad type, since one case differs from a mouse wheel only in the device that
    // sends it.
    QPointingDevice touchpad(QStringLiteral("pad"), 42, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 2, 3);
    for (const Case &c : cases) {
        Diagram d;
        const CanvasPoint anchor{100, 100};
        // Qt events carry widget coordinates, so the view point is converted before it goes into
        // the event.
        const QPointF local = d.view.widgetPosition(anchor);
        QWheelEvent wheel(local, d.view.mapToGlobal(local), c.pixels, c.angle, Qt::NoButton, c.modifiers, c.phase, false,
                          Qt::MouseEventNotSynthesized,
                          c.touchpad ? &touchpad : QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(&d.view, &wheel);
        EXPECT_NEAR(d.view.document().viewport.zoomLevel, c.zoom, 1e-12) << c.what;
        EXPECT_NEAR(d.view.document().viewport.offset.x, c.offset.x, 1e-9) << c.what;
        EXPECT_NEAR(d.view.document().viewport.offset.y, c.offset.y, 1e-9) << c.what;
        processEvents();
        // A zoom by the user is told once and a pan not at all, unlike the zoom steps called on
        // the view directly.
        EXPECT_EQ(d.zoomChanges, c.zoom != 1 ? 1 : 0) << c.what;
    }
}

TEST(CanvasView, APinchZoomsByHalfItsMagnification)
{
    Diagram d;
    const QPointF local = d.view.widgetPosition({200, 100});
    for (double magnification : {0.4, -0.2}) {
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local,
                                  local, d.view.mapToGlobal(local), magnification, QPointF());
        QApplication::sendEvent(&d.view, &pinch);
    }
    // The halves are added to the zoom: 1 + 0.2 - 0.1 = 1.1. Multiplying them in would give 1.2 *
    // 0.9 = 1.08.
    EXPECT_NEAR(d.view.document().viewport.zoomLevel, 1.1, 1e-12);
    // At zoom 1 without offset this view point lay over canvas (200, 100), and both pinches must
    // leave it there.
    const CanvasPoint under = d.view.toCanvas({200, 100});
    EXPECT_NEAR(under.x, 200, 1e-9);
    EXPECT_NEAR(under.y, 100, 1e-9);
    processEvents();
    EXPECT_EQ(d.zoomChanges, 2);
}

TEST(CanvasView, ScreenReadersSeeTheCardsByTableNameWhereTheyAreDrawn)
{
    Diagram d;
    d.view.show();
    processEvents();
    QAccessibleInterface *canvas = QAccessible::queryAccessibleInterface(&d.view);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->role(), QAccessible::Canvas);
    EXPECT_EQ(canvas->text(QAccessible::Name), "Schema diagram");
    ASSERT_EQ(canvas->childCount(), 3);
    // Children are numbered in document order, not by zIndex, so users stays child 1 even when a
    // click raises it.
    QAccessibleInterface *users = canvas->child(1);
    EXPECT_EQ(users->role(), QAccessible::ListItem);
    EXPECT_EQ(users->text(QAccessible::Name), "users");
    EXPECT_EQ(users->text(QAccessible::Description), "2 columns");
    EXPECT_EQ(canvas->indexOfChild(users), 1);
    // users spans canvas 400..680 x 0..112: at zoom 1 the bottom 112 points of the view.
    const QRect onScreen = users->rect();
    EXPECT_EQ(onScreen, QRect(d.view.mapToGlobal(QPoint(400, 600 - 112)), QSize(280, 112)));
    // Takes screen coordinates and compares pointers, so the canvas has to hand out the same
    // interface object for a card each time.
    EXPECT_EQ(canvas->childAt(onScreen.center().x(), onScreen.center().y()), users);
    EXPECT_FALSE(users->state().selected);
    d.pointer.click(d.inside("users"));
    // The interface obtained before the click reports the new state, so it reads the view instead
    // of keeping a copy.
    EXPECT_TRUE(users->state().selected);

    // A card deleted from the diagram leaves the tree.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&d.view, &press);
    EXPECT_EQ(canvas->childCount(), 2);
    // The index moves up: with users gone, notes is the second card of the document.
    EXPECT_EQ(canvas->child(1)->text(QAccessible::Name), "notes");
}

} // namespace
