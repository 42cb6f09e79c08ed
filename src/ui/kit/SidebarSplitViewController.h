#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QSplitter;
class QVariantAnimation;

// A collapsible sidebar beside a content view. Follows "ToggleLeftSidebar" for its own window and
// announces each movement with "SidebarAnimationWillStart" / "SidebarAnimationDidEnd".
class SidebarSplitViewController : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        double minWidth = 250;
        std::optional<QString> autosaveName;
        bool startsCollapsed = false;
        std::optional<QString> widthPersistenceKey;
    };

    static constexpr int contentMinimumWidth = 400;

    SidebarSplitViewController(QWidget *sidebar, QWidget *content, const Configuration &configuration,
                               QWidget *parent = nullptr);

    const Configuration &configuration() const { return m_configuration; }
    QWidget *sidebarWidget() const { return m_sidebar; }
    QWidget *contentWidget() const { return m_content; }
    bool isCollapsed() const { return m_collapsed; }
    bool isManuallyCollapsed() const { return m_collapsed; }
    int sidebarWidth() const;

    // The "window" whose notifications this split follows (the page that holds it).
    void setWindowObject(QObject *window) { m_window = window; }
    QObject *windowObject() const;

    void toggleSidebar();
    void setCollapsed(bool collapsed, bool animated = true);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int expandedWidth() const;
    void persistWidth();

    Configuration m_configuration;
    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebar = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QObject> m_window;
    QVariantAnimation *m_animation = nullptr;
    bool m_collapsed = false;
    int m_lastExpandedWidth = 0;
    bool m_placed = false;
};
