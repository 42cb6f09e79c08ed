/*
 * Gives assistive technology a canvas interface for a CanvasView, with one child interface per
 * card made when a reader first asks for it. A card interface stores just the view and the card's
 * id and looks the card up again for its answers, so moving a card or replacing the document
 * leaves no stale data in it. The children are cached by id and registered with Qt, which is why
 * prune() and the destructor delete them through Qt's registry. Child indexes follow the node
 * order of the document, not the drawing order.
 */
#include "ui/canvas/CanvasViewAccessible.h"

#include "ui/canvas/CanvasView.h"
#include "ui/canvas/ERDTableCard.h"

#include <QPointer>

#include <mutex>

namespace {

// A card is painted, not a widget, so there is no QObject to hand out and Qt cannot build this
// interface by itself; child() creates and registers it.
class TableCardAccessible : public QAccessibleInterface {
public:
    TableCardAccessible(CanvasView *view, const QUuid &id) : m_view(view), m_id(id) {}

    // Turns false as soon as the id leaves the document or the view dies, even before prune()
    // deletes the interface.
    bool isValid() const override { return node() != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text kind) const override
    {
        const CanvasNode *card = node();
        const ERDTableData *table = card ? card->kind.erdTableData() : nullptr;
        if (!table)
            return {};
        if (kind == QAccessible::Name)
            return table->tableName;
        if (kind == QAccessible::Description)
            return table->columns.size() == 1 ? CanvasView::tr("1 column")
                                              : CanvasView::tr("%1 columns").arg(table->columns.size());
        return {};
    }

    QRect rect() const override
    {
        const CanvasNode *card = node();
        if (!card)
            return {};
        // The frame is in canvas units with y up, so the conversion swaps top and bottom. At zoom
        // 1 without offset, in a view 500 high, y 100 to 200 becomes 400 to 300; normalized()
        // turns that into 300 to 400, and toAlignedRect() rounds outwards.
        const QRectF frame = ERDTableCard::frame(*card);
        const QPointF a = m_view->widgetPosition(m_view->toView({frame.left(), frame.top()}));
        const QPointF b = m_view->widgetPosition(m_view->toView({frame.right(), frame.bottom()}));
        const QRect local = QRectF(a, b).normalized().toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_view && m_view->selectedNodeIds().contains(m_id);
        // Both rectangles are in global coordinates. A card that is gone yields a null rectangle,
        // which intersects nothing and so counts as invisible.
        const QRect shown = rect();
        state.invisible = !m_view || !m_view->isVisible()
                          || !QRect(m_view->mapToGlobal(QPoint(0, 0)), m_view->size()).intersects(shown);
        return state;
    }

private:
    // The pointer leads into the view's lookup, which is dropped when the document changes: use it
    // within one call and do not store it.
    const CanvasNode *node() const { return m_view ? m_view->nodeLookup().value(m_id) : nullptr; }

    QPointer<CanvasView> m_view;
    QUuid m_id;
};

QAccessibleInterface *canvasFactory(const QString &className, QObject *object)
{
    // Returning null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("CanvasView") && object && object->isWidgetType())
        if (auto *view = qobject_cast<CanvasView *>(object))
            return new CanvasViewAccessible(view);
    return nullptr;
}

} // namespace

CanvasViewAccessible::CanvasViewAccessible(CanvasView *view) : QAccessibleWidget(view, QAccessible::Canvas) {}

CanvasViewAccessible::~CanvasViewAccessible()
{
    for (QAccessibleInterface *card : std::as_const(m_cards))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(card));
}

void CanvasViewAccessible::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(canvasFactory); });
}

CanvasView *CanvasViewAccessible::view() const
{
    return static_cast<CanvasView *>(widget());
}

int CanvasViewAccessible::childCount() const
{
    return int(view()->document().nodes.size());
}

QAccessibleInterface *CanvasViewAccessible::child(int index) const
{
    const QList<CanvasNode> &nodes = view()->document().nodes;
    if (index < 0 || index >= nodes.size())
        return nullptr;
    const QUuid id = nodes[index].id;
    // The reference is to the slot in the hash: a new id gets a null entry, which is filled in
    // place below.
    QAccessibleInterface *&card = m_cards[id];
    if (!card) {
        card = new TableCardAccessible(view(), id);
        QAccessible::registerAccessibleInterface(card);
    }
    return card;
}

int CanvasViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const QList<CanvasNode> &nodes = view()->document().nodes;
    // Compares with interfaces already handed out and creates none.
    for (int i = 0; i < nodes.size(); ++i)
        if (m_cards.value(nodes[i].id) == child)
            return i;
    return -1;
}

QAccessibleInterface *CanvasViewAccessible::childAt(int x, int y) const
{
    const QPointF local = view()->mapFromGlobal(QPointF(x, y));
    const std::optional<CanvasNode> node = view()->nodeAt(view()->viewPoint(local));
    if (!node)
        return nullptr;
    // nodeAt() returns a copy of the node, so its index has to be found by id.
    const QList<CanvasNode> &nodes = view()->document().nodes;
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == node->id)
            return child(i);
    return nullptr;
}

void CanvasViewAccessible::prune()
{
    QSet<QUuid> present;
    for (const CanvasNode &node : view()->document().nodes)
        present.insert(node.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(it.value()));
        it = m_cards.erase(it);
    }
    // Compares ids alone: dragging a card announces nothing, while adding or removing one does.
    if (present != m_announced) {
        m_announced = present;
        QAccessibleEvent reorder(view(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void CanvasViewAccessible::documentChanged(CanvasView *view)
{
    // Without an active reader the work is skipped; interfaces of removed cards then stay cached,
    // answering as invalid, until a later prune.
    if (!QAccessible::isActive())
        return;
    if (auto *canvas = dynamic_cast<CanvasViewAccessible *>(QAccessible::queryAccessibleInterface(view)))
        canvas->prune();
}
