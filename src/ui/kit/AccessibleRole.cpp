#include "ui/kit/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <mutex>

namespace {

const char *const roleProperty = "accessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override
    {
        if (role() == QAccessible::Slider)
            return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
        if (role() == QAccessible::Grouping || role() == QAccessible::PageTabList || role() == QAccessible::Window
            || role() == QAccessible::Graphic)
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
}
