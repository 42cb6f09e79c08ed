/*
 * Extends Qt's reading of the application with its open pop-ups, numbered after the windows Qt
 * lists. The list of pop-ups is gathered afresh for every question, so the count, the child at an
 * index and the index of a child follow what is open at that moment.
 */
#include "ui/kit/ApplicationAccessible.h"

#include <QGuiApplication>
#include <QWindow>

#include <mutex>

namespace {

QAccessibleInterface *applicationFactory(const QString &, QObject *object)
{
    // Before the application object exists qApp is null, and a null object would compare equal to
    // it.
    return object && object == qApp ? new ApplicationAccessible : nullptr;
}

} // namespace

void ApplicationAccessible::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installFactory(applicationFactory);
        // A reading Qt made before is dropped, so the next read asks for this one.
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(qApp);
        if (reading && !dynamic_cast<ApplicationAccessible *>(reading))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(reading));
    });
}

QList<QAccessibleInterface *> ApplicationAccessible::openPopups() const
{
    QList<QAccessibleInterface *> popups;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() != Qt::Popup || !window->isVisible())
            continue;
        QAccessibleInterface *popup = window->accessibleRoot();
        // indexOfChild compares by object, so a pop-up without one is left out.
        if (!popup || !popup->object())
            continue;
        QAccessibleInterface *parent = popup->parent();
        if (parent && parent->role() == QAccessible::Application)
            popups.append(popup);
    }
    return popups;
}

int ApplicationAccessible::childCount() const
{
    return QAccessibleApplication::childCount() + int(openPopups().size());
}

QAccessibleInterface *ApplicationAccessible::child(int index) const
{
    const int windows = QAccessibleApplication::childCount();
    if (index < windows)
        return QAccessibleApplication::child(index);
    // With two windows and one pop-up, index 2 gives the pop-up and index 3 gives null, as value()
    // returns a default beyond the list's end.
    return openPopups().value(index - windows);
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (const int window = QAccessibleApplication::indexOfChild(child); window >= 0)
        return window;
    const QList<QAccessibleInterface *> popups = openPopups();
    // Matched by the object behind the reading, so another interface for the same pop-up is still
    // found.
    for (qsizetype index = 0; index < popups.size(); ++index)
        if (popups.at(index)->object() == child->object())
            return QAccessibleApplication::childCount() + int(index);
    return -1;
}
