/*
 * Builds a notebook tab and runs the work that depends on its being on screen. Showing the tab
 * loads the saved connections and installs the tab as an event filter on the whole application;
 * hiding or destroying it takes the filter off. While installed, the filter passes key presses to
 * handleKeyPress() and watches window events to notice when the page turns active, with
 * m_wasActivePage holding the previous state.
 */
#include "ui/notebook/NotebookViewController.h"

#include "services/ApplicationEnvironment.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/NotebookContentController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

NotebookDataBrowserController::NotebookDataBrowserController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NotebookDataBrowserController"));
}

NotebookViewController::NotebookViewController(NotebookTabModels *models,
                                               const ApplicationEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_models(models)
{
    setObjectName(QStringLiteral("NotebookViewController"));
    models->setParent(this);
    m_contentController = new NotebookContentController(models, environment);
    SidebarSplitViewController::Configuration configuration;
    configuration.minWidth = 240;
    configuration.autosaveName = QStringLiteral("NotebookSidebarSplit");
    configuration.startsCollapsed = true;
    configuration.widthPersistenceKey = QStringLiteral("TavoSidebarWidth");
    m_splitViewController = new SidebarSplitViewController(new NotebookDataBrowserController, m_contentController,
                                                           configuration, environment.userDefaults,
                                                           *environment.notifications, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitViewController);
}

NotebookViewController::~NotebookViewController() { removeKeyFilter(); }

void NotebookViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Connections saved from another window are offered once the tab is back.
    m_models->document().loadConnections();
    // Recorded so that a later window event does not load again for a page already active. A page
    // shown in an inactive window leaves this false, and activating that window then loads once
    // more.
    m_wasActivePage = isActivePage();
    if (!m_keyFilterInstalled && qApp) {
        qApp->installEventFilter(this);
        m_keyFilterInstalled = true;
    }
}

void NotebookViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    removeKeyFilter();
}

void NotebookViewController::removeKeyFilter()
{
    // qApp is null once the application object is gone, so it is checked here. A second call does
    // nothing, which matters when hideEvent() has run before the destructor.
    if (m_keyFilterInstalled && qApp)
        qApp->removeEventFilter(this);
    m_keyFilterInstalled = false;
}

bool NotebookViewController::isActivePage() const
{
    const QWidget *page = WindowReader::windowOf(this);
    // Being visible is not enough: while another top-level window is active, such as a dialog, the
    // page does not count as active.
    return page && page->isVisible() && page->window() == QApplication::activeWindow();
}

bool NotebookViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKeyPress(watched, static_cast<const QKeyEvent &>(*event))) {
        // Accepted, so that no parent of the receiver sees the key again.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
        const bool active = isActivePage();
        // Only the step from inactive to active loads. One activation can send events to many
        // widgets; the first sets the flag and the rest find it set.
        if (active && !m_wasActivePage)
            m_models->document().loadConnections();
        m_wasActivePage = active;
    } else if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) {
        // Worked out afresh instead of set to false, because the event may concern another window
        // or widget and leave this page active.
        m_wasActivePage = isActivePage();
    }
    return QWidget::eventFilter(watched, event);
}

bool NotebookViewController::handleKeyPress(QObject *receiver, const QKeyEvent &event)
{
    // The modifiers must match exactly, so Ctrl+Shift+E passes through.
    if (event.key() != Qt::Key_E || event.modifiers() != Qt::ControlModifier)
        return false;
    // Only keys of this tab's own page count: other pages, and popups with their own windows, keep theirs.
    auto *target = qobject_cast<QWidget *>(receiver);
    // Qt delivers a key to the QWindow first, which is not a QWidget. The cast fails there, and
    // the key is handled when it reaches the focused widget.
    if (!target || !isActivePage() || target->window() != window())
        return false;
    if (!WindowReader::isInWindowOf(target, this))
        return false;
    // Returning false leaves the key to its receiver in these views instead of swallowing it.
    if (m_models->tabState().isViewingPublished() || m_models->tabState().isPublishPreviewing())
        return false;
    m_models->tabState().setRightSidebarVisible(!m_models->tabState().isRightSidebarVisible());
    return true;
}
