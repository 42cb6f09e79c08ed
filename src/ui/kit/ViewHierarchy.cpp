/*
 * Walks widget trees by class name and keeps an added subview the size of its parent. The searches
 * share one recursive collector that can stop at the first match; they differ in where they start
 * and whether the starting widget counts. Pinning relies on a small event filter object that the
 * subview owns, so it goes when the subview does.
 */
#include "ui/kit/ViewHierarchy.h"

#include <QEvent>
#include <QWidget>

namespace {

bool matches(const QWidget *view, const QString &className)
{
    // A class without Q_OBJECT reports the name of its nearest base that has it, so its own name
    // does not match.
    return QLatin1String(view->metaObject()->className()) == className;
}

QList<QWidget *> childWidgets(QWidget *view)
{
    return view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

void collect(QWidget *view, const QString &className, QList<QWidget *> &found, bool firstOnly)
{
    for (QWidget *child : childWidgets(view)) {
        if (firstOnly && !found.isEmpty())
            return;
        if (matches(child, className)) {
            found.append(child);
            if (firstOnly)
                return;
        }
        collect(child, className, found, firstOnly);
    }
}

// Keeps the subview's frame equal to the receiver's bounds.
class EdgePin : public QObject {
public:
    EdgePin(QWidget *receiver, QWidget *subview) : QObject(subview), m_receiver(receiver), m_subview(subview)
    {
        receiver->installEventFilter(this);
        // The filter sees later resizes only, so the first fit is made here.
        subview->setGeometry(receiver->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_receiver && event->type() == QEvent::Resize)
            m_subview->setGeometry(m_receiver->rect());
        return false;
    }

private:
    QWidget *m_receiver;
    QWidget *m_subview;
};

} // namespace

void ViewHierarchy::addPinnedSubview(QWidget *receiver, QWidget *subview, std::optional<Ordering> ordering,
                                     QWidget *sibling)
{
    // Comes first because stacking works among siblings. Reparenting also hides the widget, which
    // is why it is shown again at the end if the receiver is visible.
    subview->setParent(receiver);
    new EdgePin(receiver, subview);
    if (ordering == Ordering::below) {
        if (sibling)
            subview->stackUnder(sibling);
        else
            subview->lower();
    } else if (ordering == Ordering::above && sibling) {
        // Directly above the sibling: under it first, then the sibling under the subview.
        subview->stackUnder(sibling);
        // With children a, sibling, b from bottom to top, the first call gives a, subview,
        // sibling, b and this one a, sibling, subview, b.
        sibling->stackUnder(subview);
    } else {
        subview->raise();
    }
    if (receiver->isVisible())
        subview->show();
}

QWidget *ViewHierarchy::findViewInWindowHierarchy(QWidget *view, const QString &className)
{
    // parentWidget() crosses window borders, so from a dialog with a parent the climb goes on into
    // the parent's window.
    QWidget *top = view;
    while (top->parentWidget())
        top = top->parentWidget();
    return matches(top, className) ? top : findDescendantView(top, className);
}

QWidget *ViewHierarchy::findDescendantView(QWidget *view, const QString &className)
{
    QList<QWidget *> found;
    collect(view, className, found, true);
    return found.value(0);
}

QList<QWidget *> ViewHierarchy::findDescendantViews(QWidget *view, const QString &className)
{
    QList<QWidget *> found;
    collect(view, className, found, false);
    return found;
}

bool ViewHierarchy::hierarchyContainsView(QWidget *view, const QString &className)
{
    return matches(view, className) || findDescendantView(view, className);
}
