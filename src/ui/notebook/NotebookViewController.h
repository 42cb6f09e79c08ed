#pragma once

#include <QPointer>
#include <QWidget>

struct ApplicationEnvironment;
class NotebookContentController;
class NotebookTabModels;
class SidebarSplitViewController;

// The notebook's sidebar in its root split: nothing to show yet, and collapsed from the start.
class NotebookDataBrowserController : public QWidget {
    Q_OBJECT
public:
    explicit NotebookDataBrowserController(QWidget *parent = nullptr);
};

// A notebook tab: its root split (an empty sidebar, collapsed, beside the content and inspector),
// the one set of notebook models every part of the tab shares, and the tab's keys while it is on screen:
// Ctrl+E shows or hides the agent inspector except in the dashboard preview and the published
// view (Ctrl+W is the window group's own). The saved connections are read again each time the
// tab comes on screen and each time its page becomes the active page of the active frame.
class NotebookViewController : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the models, which their creator has loaded.
    NotebookViewController(NotebookTabModels *models, const ApplicationEnvironment &environment,
                           QWidget *parent = nullptr);
    ~NotebookViewController() override;

    NotebookTabModels *models() const { return m_models; }
    SidebarSplitViewController *splitViewController() const { return m_splitViewController; }
    NotebookContentController *contentController() const { return m_contentController; }
    bool isKeyFilterInstalled() const { return m_keyFilterInstalled; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKeyPress(QObject *receiver, const QKeyEvent &event);
    bool isActivePage() const;
    void removeKeyFilter();

    NotebookTabModels *m_models;
    SidebarSplitViewController *m_splitViewController;
    NotebookContentController *m_contentController;
    bool m_keyFilterInstalled = false;
    bool m_wasActivePage = false;
};
