#pragma once

#include "model/DatabaseType.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CanvasViewController;
class ConnectionInstance;
class DatabaseTab;

// Host of the content of a tab the document area does not show as a table: the canvas, the SQL
// or function editor, the document browser, or a message. The content is chosen once.
class TabContentView : public QWidget {
    Q_OBJECT
public:
    enum class ContentKind { canvas, sqlEditor, functionEditor, documentBrowser, message };

    // The environment's instance is the tab's connection, held weakly.
    TabContentView(DatabaseTab *tab, DatabaseType databaseType, const ViewEnvironment &environment,
                   QWidget *parent = nullptr);
    ~TabContentView() override;

    // Called once by the creator, right after construction.
    void setUpContent();
    ContentKind contentKind() const { return m_kind; }
    DatabaseTab *tab() const { return m_tab; }
    QWidget *contentView() const { return m_contentView; }
    CanvasViewController *canvasViewController() const { return m_canvasViewController.get(); }

    static ContentKind contentKindFor(const DatabaseTab &tab, DatabaseType databaseType);
    // Replaces the installed content by the view, pinned to every edge.
    void installContent(QWidget *view);

private:
    void setUpCanvas();
    void setUpPlaceholder();

    QPointer<DatabaseTab> m_tab;
    DatabaseType m_databaseType;
    ViewEnvironment m_environment;
    QPointer<ConnectionInstance> m_instance;
    QPointer<QWidget> m_contentView;
    std::unique_ptr<CanvasViewController> m_canvasViewController;
    ContentKind m_kind = ContentKind::message;
    bool m_setUp = false;
};
