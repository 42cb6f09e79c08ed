#pragma once

#include "model/DatabaseTab.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppViewModel;
class ConnectionInstance;
class DatabaseTab;
class QToolButton;

// One document tab of the strip.
class DraggableTabView : public QWidget {
    Q_OBJECT
public:
    DraggableTabView(DatabaseTab *tab, const QString &symbolName, QWidget *parent = nullptr);
    DatabaseTab *tab() const { return m_tab; }
    void setSelected(bool selected);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    QToolButton *closeButton() const { return m_close; }

    std::function<void()> onSelect;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<DatabaseTab> m_tab;
    QString m_symbolName;
    QString m_label;
    QToolButton *m_close = nullptr;
    bool m_selected = false;
    bool m_hovering = false;
};

// The document tab strip of a connection window. The shell hands it the tab list and the selected
// tab; selecting and closing go back through its callbacks. Reordering and tear-off come with the
// tab bar's own work. Its panel button posts "ToggleRightSidebar".
class TabBarView : public QWidget {
    Q_OBJECT
public:
    TabBarView(ConnectionInstance *instance, AppViewModel *appViewModel, QWidget *parent = nullptr);

    void setTabs(const QList<DatabaseTab *> &tabs, DatabaseTab *selected, const QStringList &labels,
                 const QStringList &symbolNames);
    QList<DraggableTabView *> tabViews() const { return m_tabViews; }
    QToolButton *newTabButton() const { return m_newTab; }
    QToolButton *panelButton() const { return m_panel; }

    std::function<void(DatabaseTab *)> onSelectTab;
    std::function<void(DatabaseTab *)> onCloseTab;
    std::function<void()> onNewTab;

private:
    QPointer<ConnectionInstance> m_instance;
    AppViewModel *m_appViewModel;
    QList<DraggableTabView *> m_tabViews;
    QWidget *m_tabsArea = nullptr;
    QToolButton *m_newTab = nullptr;
    QToolButton *m_panel = nullptr;
};

// The tab icon rule: the system symbol name for a tab of a connection of the given kind.
QString tabSymbolName(const DatabaseTab &tab, bool isMongoDB);
