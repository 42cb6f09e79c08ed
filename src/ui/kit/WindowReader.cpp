/*
 * Resolves the window a view belongs to by a mark on pages, and reports when that answer changes.
 * The reader filters events on the view and its whole ancestor chain; a parent change anywhere in
 * it rebuilds the chain and resolves the window again. Marking a page does not itself trigger a
 * report.
 */
#include "ui/kit/WindowReader.h"

#include <QEvent>
#include <QWidget>

namespace {

const char *const windowPageProperty = "tavoWindowPage";

} // namespace

void WindowReader::markAsWindow(QWidget *page)
{
    page->setProperty(windowPageProperty, true);
}

QWidget *WindowReader::windowOf(const QWidget *view)
{
    // A parentless view counts as in no window unless it is marked itself.
    if (!view || !view->parentWidget())
        return view && view->property(windowPageProperty).toBool() ? const_cast<QWidget *>(view) : nullptr;
    for (QWidget *ancestor = const_cast<QWidget *>(view); ancestor; ancestor = ancestor->parentWidget())
        if (ancestor->property(windowPageProperty).toBool())
            return ancestor;
    return view->window();
}

bool WindowReader::isInWindowOf(const QWidget *target, const QWidget *view)
{
    QWidget *window = windowOf(view);
    QWidget *targetWindow = windowOf(target);
    if (!window || !targetWindow)
        return false;
    if (targetWindow == window)
        return true;
    // Say frame F holds a strip and marked pages P and Q. For a view in P, a target in the strip
    // resolves to F, which is P's top-level widget, so it counts; a target in Q resolves to Q and
    // does not.
    return !targetWindow->property(windowPageProperty).toBool() && targetWindow == target->window()
        && targetWindow == window->window();
}

WindowReader::WindowReader(QWidget *view, std::function<void(QWidget *)> onChange)
    : QObject(view), m_view(view), m_onChange(std::move(onChange)), m_lastWindow(windowOf(view))
{
    watchAncestors();
}

void WindowReader::watchAncestors()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_watched))
        if (widget)
            widget->removeEventFilter(this);
    m_watched.clear();
    // A move of any ancestor moves the view too.
    for (QWidget *widget = m_view; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

bool WindowReader::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        report();
    }
    return false;
}

void WindowReader::report()
{
    QWidget *current = windowOf(m_view);
    if (current == m_lastWindow)
        return;
    // Stored before the callback, so lastWindow() is already current inside it and a further move
    // made there is compared with the new window.
    m_lastWindow = current;
    if (m_onChange)
        m_onChange(current);
}
