#pragma once

#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/AppViewModel.h"
#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "support/QStringPrinting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <ostream>

// Texts in failure messages.
inline std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << text.toStdString();
}

// Records the keys that reach it: a key a filter consumed never arrives.
class KeyReceiver : public QWidget {
public:
    using QWidget::QWidget;
    int received = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++received;
        event->ignore();
    }
};

// A connection instance with no server behind it: tabs only.
struct TabsInstance {
    explicit TabsInstance(DatabaseType type = DatabaseType::postgres)
    {
        auto record = makeConnection(type, QStringLiteral("postgresql://user@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
    }
    ~TabsInstance() { awaitTask(app.connectionService.closeInstance(instance->id(), false)); }

    // Query editor tabs renamed "t0", "t1"...; the last one is selected.
    void openTabs(int count)
    {
        for (int i = 0; i < count; ++i) {
            instance->openQueryEditorTab();
            instance->tabs().last()->setName(QStringLiteral("t%1").arg(instance->tabs().size() - 1));
        }
    }
    QStringList names() const
    {
        QStringList result;
        for (DatabaseTab *tab : instance->tabs())
            result.append(tab->name());
        return result;
    }
    int selectedIndex() const { return int(instance->tabs().indexOf(instance->selectedTab())); }

    TestApplicationEnvironment app;
    ConnectionInstance *instance = nullptr;
};

inline void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Sends a key press to the receiver; true when something on the way consumed it.
inline bool keyConsumed(KeyReceiver *receiver, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    const int before = receiver->received;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(receiver, &event);
    return receiver->received == before;
}

// Types the text into the widget one key at a time, as the keyboard would.
inline void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

inline void keyClick(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

inline void mouseClick(QWidget *target, const QPoint &local)
{
    sendMouse(target, QEvent::MouseButtonPress, local, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, local, Qt::NoButton);
}

inline void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    waitUntil([window] { return window->isActiveWindow(); }, 1000);
}
