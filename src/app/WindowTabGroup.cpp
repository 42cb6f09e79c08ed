#include "app/WindowTabGroup.h"

#include "app/TitlebarTabsWindow.h"
#include "app/WindowFrameRules.h"
#include "app/WindowList.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowBufferPrefault.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

WindowTabStrip::WindowTabStrip(QWidget *parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("WindowTabStrip"));
    setDocumentMode(true);
    setTabsClosable(true);
    setMovable(true);
    setExpanding(true);
    setElideMode(Qt::ElideRight);
    setDrawBase(false);
}

void WindowTabStrip::setTitle(int index, const QString &title)
{
    setTabText(index, title);
    setTabToolTip(index, title);
}

void WindowTabStrip::mousePressEvent(QMouseEvent *event)
{
    // The press stays with the strip: it never moves the window.
    m_pressedIndex = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : -1;
    QTabBar::mousePressEvent(event);
    event->accept();
}

void WindowTabStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedIndex >= 0 && count() > 1) {
        const int y = event->position().toPoint().y();
        if (y < -WindowTabGroup::tearOffDistance || y > height() + WindowTabGroup::tearOffDistance) {
            const int index = m_pressedIndex;
            m_pressedIndex = -1;
            // Ends the strip's own drag before the tab leaves it.
            QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(),
                                Qt::LeftButton, Qt::NoButton, event->modifiers());
            QTabBar::mouseReleaseEvent(&release);
            emit tearOffRequested(index, event->globalPosition().toPoint());
            return;
        }
    }
    QTabBar::mouseMoveEvent(event);
}

void WindowTabStrip::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedIndex = -1;
    QTabBar::mouseReleaseEvent(event);
}

void WindowTabStrip::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = tabAt(event->pos());
    if (index < 0 || count() < 2)
        return;
    QMenu menu(this);
    QAction *move = menu.addAction(tr("Move Tab to New Window"));
    if (menu.exec(event->globalPos()) == move)
        emit tearOffRequested(index, event->globalPos());
}

WindowTabGroup::WindowTabGroup(const InterfaceEnvironment &interface)
    : m_interface(interface), m_windows(*interface.windowList)
{
    interface.attach(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleRole(this, QAccessible::Window);
    setMinimumSize(WindowFrameRules::minimumWidth, WindowFrameRules::minimumHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    layout->setMenuBar(m_menuBar);
    m_strip = new WindowTabStrip(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_strip);
    layout->addWidget(m_stack, 1);
    m_strip->hide();

    connect(m_strip, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_updatingStrip && index >= 0 && index < m_stack->count())
            m_stack->setCurrentIndex(index);
    });
    connect(m_strip, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (m_updatingStrip)
            return;
        QWidget *moved = m_stack->widget(from);
        m_updatingStrip = true;
        m_stack->removeWidget(moved);
        m_stack->insertWidget(to, moved);
        m_stack->setCurrentIndex(m_strip->currentIndex());
        m_updatingStrip = false;
    });
    connect(m_strip, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (auto *window = qobject_cast<TitlebarTabsWindow *>(m_stack->widget(index)))
            window->performClose();
    });
    connect(m_strip, &WindowTabStrip::tearOffRequested, this, [this](int index, const QPoint &position) {
        if (auto *window = qobject_cast<TitlebarTabsWindow *>(m_stack->widget(index))) {
            WindowTabGroup *group = tearOff(window);
            group->move(position - QPoint(group->width() / 2, 10));
        }
    });
    connect(m_stack, &QStackedWidget::currentChanged, this, [this] { currentChanged(); });

    auto *closeTab = new QAction(this);
    closeTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    closeTab->setShortcutContext(Qt::WindowShortcut);
    connect(closeTab, &QAction::triggered, this, [this] {
        TitlebarTabsWindow *window = currentWindow();
        if (!window)
            return;
        if (window->onCloseShortcut && window->onCloseShortcut())
            return;
        window->performClose();
    });
    addAction(closeTab);
    connect(&m_windows, &WindowList::mainMenuChanged, this, &WindowTabGroup::rebuildMenuBar);
    rebuildMenuBar();
}

WindowTabGroup::~WindowTabGroup() = default;

namespace {
// Each frame gets menus of its own over the shared actions, so one action (and its shortcut)
// serves every frame.
void mirrorMenu(QMenu *source, QMenu *target)
{
    for (QAction *action : source->actions()) {
        if (QMenu *submenu = action->menu()) {
            mirrorMenu(submenu, target->addMenu(submenu->title()));
            continue;
        }
        target->addAction(action);
    }
}
} // namespace

void WindowTabGroup::rebuildMenuBar()
{
    m_menuBar->clear();
    for (QMenu *menu : m_menuBar->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        menu->deleteLater();
    QMenu *mainMenu = m_windows.mainMenu();
    if (!mainMenu) {
        m_menuBar->hide();
        return;
    }
    for (QAction *item : mainMenu->actions()) {
        if (QMenu *submenu = item->menu()) {
            auto *menu = new QMenu(submenu->title(), m_menuBar);
            mirrorMenu(submenu, menu);
            m_menuBar->addMenu(menu);
        } else {
            m_menuBar->addAction(item);
        }
    }
    m_menuBar->show();
}

QList<TitlebarTabsWindow *> WindowTabGroup::windows() const
{
    QList<TitlebarTabsWindow *> result;
    for (int i = 0; i < m_stack->count(); ++i)
        if (auto *window = qobject_cast<TitlebarTabsWindow *>(m_stack->widget(i)))
            result.append(window);
    return result;
}

TitlebarTabsWindow *WindowTabGroup::currentWindow() const
{
    return qobject_cast<TitlebarTabsWindow *>(m_stack->currentWidget());
}

void WindowTabGroup::addWindow(TitlebarTabsWindow *window, TitlebarTabsWindow *after)
{
    if (window->m_group && window->m_group != this)
        window->m_group->removeWindow(window);
    const int afterIndex = after ? m_stack->indexOf(after) : -1;
    const int index = afterIndex >= 0 ? afterIndex + 1 : m_stack->count();
    window->m_group = this;
    m_stack->insertWidget(index, window);
    window->show();
    updateStrip();
}

void WindowTabGroup::removeWindow(TitlebarTabsWindow *window)
{
    const int index = m_stack->indexOf(window);
    if (index < 0)
        return;
    m_stack->removeWidget(window);
    window->setParent(nullptr);
    window->m_group = nullptr;
    updateStrip();
    // An emptied frame closes as if its close button was pressed, so the last one ends the program.
    if (m_stack->count() == 0)
        close();
}

void WindowTabGroup::setCurrentWindow(TitlebarTabsWindow *window)
{
    const int index = m_stack->indexOf(window);
    if (index >= 0)
        m_stack->setCurrentIndex(index);
}

WindowTabGroup *WindowTabGroup::tearOff(TitlebarTabsWindow *window)
{
    const QRect frame = geometry();
    auto *group = new WindowTabGroup(m_interface);
    group->resize(frame.size());
    group->move(frame.topLeft() + QPoint(30, 30));
    // Shown first: this frame closes if the window was its last, and must not end the program.
    group->show();
    removeWindow(window);
    group->addWindow(window);
    window->raiseAndActivate();
    return group;
}

void WindowTabGroup::closeAllWindows()
{
    const auto all = windows();
    for (TitlebarTabsWindow *window : all)
        window->performClose();
}

void WindowTabGroup::setVisible(bool visible)
{
    // Showing creates the frame first thing; created here, its buffer is faulted in meanwhile.
    if (visible && !testAttribute(Qt::WA_WState_Created)) {
        create();
        WindowBufferPrefault::start(this);
    }
    QWidget::setVisible(visible);
}

void WindowTabGroup::closeEvent(QCloseEvent *event)
{
    closeAllWindows();
    event->accept();
}

void WindowTabGroup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (TitlebarTabsWindow *window = currentWindow())
            m_windows.setActiveWindow(window);
    }
}

void WindowTabGroup::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    frameChanged();
}

void WindowTabGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    frameChanged();
}

void WindowTabGroup::frameChanged()
{
    if (TitlebarTabsWindow *window = currentWindow(); window && window->onFrameChanged)
        window->onFrameChanged();
}

void WindowTabGroup::currentChanged()
{
    TitlebarTabsWindow *window = currentWindow();
    if (!m_updatingStrip) {
        m_updatingStrip = true;
        m_strip->setCurrentIndex(m_stack->currentIndex());
        m_updatingStrip = false;
    }
    if (!window)
        return;
    setWindowTitle(window->windowTitle());
    if (isActiveWindow() || m_windows.activeWindow() == nullptr
        || m_windows.activeWindow()->tabGroup() == this)
        m_windows.setActiveWindow(window);
    if (window->onDidBecomeMain)
        window->onDidBecomeMain();
}

void WindowTabGroup::updateStrip()
{
    m_updatingStrip = true;
    while (m_strip->count() > 0)
        m_strip->removeTab(0);
    const auto all = windows();
    for (TitlebarTabsWindow *window : all)
        m_strip->setTitle(m_strip->addTab(QString()), window->windowTitle());
    m_strip->setCurrentIndex(m_stack->currentIndex());
    m_strip->setVisible(all.size() > 1);
    m_updatingStrip = false;
    if (TitlebarTabsWindow *window = currentWindow())
        setWindowTitle(window->windowTitle());
}
