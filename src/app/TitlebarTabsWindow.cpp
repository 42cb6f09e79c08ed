/*
 * Implements a window that is really a page of a WindowTabGroup: frame, minimising and raising are
 * passed to the group when there is one. The window enters the WindowList on construction, and
 * performClose takes it out of list and group before deferring its deletion. Title changes flow
 * from event to the group's strip and, for the current page, to the group's own title.
 */
#include "app/TitlebarTabsWindow.h"

#include "app/WindowList.h"
#include "app/WindowTabGroup.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

TitlebarTabsWindow::TitlebarTabsWindow(WindowList &windows, QWidget *content)
    : m_windows(windows), m_windowNumber(windows.takeWindowNumber())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setContentWidget(content);
    m_windows.add(this);
}

TitlebarTabsWindow::~TitlebarTabsWindow()
{
    // After performClose this is a second removal, so remove has to accept a window no longer
    // listed.
    m_windows.remove(this);
}

void TitlebarTabsWindow::setContentWidget(QWidget *content)
{
    // Without this, setting the same widget again would delete it.
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

QList<TitlebarTabsWindow *> TitlebarTabsWindow::tabbedWindows() const
{
    if (m_group)
        return m_group->windows();
    return {const_cast<TitlebarTabsWindow *>(this)};
}

QRect TitlebarTabsWindow::frame() const
{
    return m_group ? m_group->geometry() : geometry();
}

void TitlebarTabsWindow::setFrame(const QRect &frame)
{
    if (m_group)
        m_group->setGeometry(frame);
    else
        setGeometry(frame);
}

bool TitlebarTabsWindow::isVisibleWindow() const
{
    // The page's own visibility is not asked, so a background tab counts as visible while its
    // group is shown.
    return !m_closing && m_group && m_group->isVisible() && !m_group->isMinimized();
}

bool TitlebarTabsWindow::isActive() const
{
    return m_windows.activeWindow() == this;
}

bool TitlebarTabsWindow::isActiveWindowPage(const QWidget *widget)
{
    const auto *window = qobject_cast<const TitlebarTabsWindow *>(widget);
    return window && window->isActive();
}

bool TitlebarTabsWindow::isMiniaturized() const
{
    return m_group && m_group->isMinimized();
}

void TitlebarTabsWindow::deminiaturize()
{
    if (m_group && m_group->isMinimized())
        m_group->showNormal();
}

void TitlebarTabsWindow::raiseAndActivate()
{
    if (!m_group || m_closing)
        return;
    m_group->setCurrentWindow(this);
    if (!m_group->isVisible())
        m_group->show();
    m_group->raise();
    m_group->activateWindow();
    m_windows.setActiveWindow(this);
}

void TitlebarTabsWindow::performClose()
{
    if (m_closing)
        return;
    // Set first, so a callback that closes the window again returns at once.
    m_closing = true;
    if (onWillClose)
        onWillClose();
    m_windows.remove(this);
    if (m_group)
        m_group->removeWindow(this);
    hide();
    // Deletion waits for the event loop, so a close started from the window's own event handler
    // can finish.
    deleteLater();
}

bool TitlebarTabsWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        emit titleChanged(windowTitle());
        if (m_group) {
            const int index = m_group->windows().indexOf(this);
            if (index >= 0)
                m_group->strip()->setTitle(index, windowTitle());
            // A background page renames its tab but not the group window.
            if (m_group->currentWindow() == this)
                m_group->setWindowTitle(windowTitle());
        }
    }
    return QWidget::event(event);
}
