#include "ui/notebook/blocks/NotebookTabOrder.h"

#include <QWidget>

namespace {

QWidget *deepestFocusProxy(const QWidget *widget)
{
    QWidget *proxy = widget->focusProxy();
    while (proxy && proxy->focusProxy())
        proxy = proxy->focusProxy();
    return proxy;
}

// A widget that hands the keyboard to one inside it (an editor's frame to its text view). Tab
// forward hands it on from wherever the widget stands in the chain, so it is a stop of its own:
// moved, it takes what stands inside it along.
bool handsFocusInward(const QWidget *widget)
{
    const QWidget *proxy = deepestFocusProxy(widget);
    return proxy && widget->isAncestorOf(proxy) && (proxy->focusPolicy() & Qt::TabFocus);
}

bool isStop(const QWidget *widget)
{
    if (handsFocusInward(widget))
        return true;
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

void appendStops(QWidget *widget, QList<QWidget *> &stops)
{
    if (isStop(widget))
        stops.append(widget);
    for (QObject *child : widget->children())
        if (auto *childWidget = qobject_cast<QWidget *>(child); childWidget && !childWidget->isWindow())
            appendStops(childWidget, stops);
}

} // namespace

NotebookTabOrder::NotebookTabOrder(QWidget *header, std::function<QList<QWidget *>()> sections)
    : m_header(header), m_sections(std::move(sections)), m_pass([this] { apply(); })
{
}

QList<QWidget *> NotebookTabOrder::stops(QWidget *widget)
{
    QList<QWidget *> stops;
    appendStops(widget, stops);
    return stops;
}

QWidget *NotebookTabOrder::lastHeaderStop() const
{
    QWidget *last = nullptr;
    if (m_header)
        for (QWidget *next = m_header->nextInFocusChain(); next && next != m_header; next = next->nextInFocusChain())
            if (m_header->isAncestorOf(next) && isStop(next))
                last = next;
    return last;
}

void NotebookTabOrder::apply()
{
    QList<QWidget *> stops;
    for (QWidget *section : m_sections())
        appendStops(section, stops);
    QWidget *previous = lastHeaderStop();
    for (QWidget *stop : std::as_const(stops)) {
        // Qt's chain moves only a widget that takes focus itself: one that hands the keyboard
        // inward takes the policy of what it hands to. Tab reaches that widget either way; a
        // click on the one outside now does too.
        if (handsFocusInward(stop) && stop->focusPolicy() == Qt::NoFocus)
            stop->setFocusPolicy(deepestFocusProxy(stop)->focusPolicy());
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}
