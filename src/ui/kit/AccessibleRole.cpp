/*
 * Gives widgets that draw themselves an accessibility reading whose role and expanded state live
 * in dynamic properties on the widget. setAccessibleRole installs the factory, stores the role and
 * drops a reading of another kind; the factory then builds a RoleAccessible at the next query.
 * That reading looks up the expanded property whenever its state is asked, and turns actions into
 * key events, so the widget's own key handling does the work.
 */
#include "ui/kit/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <mutex>

namespace {

const char *const roleProperty = "accessibleRole";
const char *const expandedProperty = "accessibleExpanded";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // An unset property reads as an invalid QVariant, so a widget that was given no expanded
        // state is left out of expanding altogether instead of being reported as collapsed.
        if (const QVariant expanded = widget()->property(expandedProperty); expanded.isValid()) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        if (role() == QAccessible::Slider)
            return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
        if (role() == QAccessible::Grouping || role() == QAccessible::PageTabList || role() == QAccessible::Window
            || role() == QAccessible::Graphic || role() == QAccessible::Notification || role() == QAccessible::StaticText)
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            sendKey(Qt::Key_Space);
        else if (action == increaseAction())
            sendKey(Qt::Key_Down);
        else if (action == decreaseAction())
            sendKey(Qt::Key_Up);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    void sendKey(Qt::Key key) const
    {
        // sendEvent delivers before it returns, which is why both events can live on the stack.
        // Press and release are both sent because Qt's buttons click on the release of Space.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(widget(), &release);
    }
};

QAccessibleInterface *roleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    // Returning null passes the object on, so a widget without a role keeps the reading Qt would
    // give it.
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(roleFactory); });
    widget->setProperty(roleProperty, int(role));
    // Qt makes and keeps a widget's reading at its first change of name, even with no screen reader
    // listening: one made before the role was set is dropped, so the next read asks for ours.
    QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(widget);
    if (reading && !dynamic_cast<RoleAccessible *>(reading))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(reading));
}

void setAccessibleExpanded(QWidget *widget, bool expanded)
{
    // The factory declines widgets without a role, so without this the expanded property would be
    // stored but not read.
    if (!widget->property(roleProperty).isValid())
        setAccessibleRole(widget, QAccessible::Button);
    widget->setProperty(expandedProperty, expanded);
    if (QAccessible::isActive()) {
        // In a state change event the set bits name which states changed, not their new values;
        // the listener reads those from state(), so the property has to be stored first.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}
