#pragma once

#include "model/DatabaseType.h"
#include "ui/kit/ViewEnvironment.h"

#include "model/DatabaseTab.h"

#include <QPointer>
#include <QWidget>

class DatabaseTab;

// Host of the tabs that are not table tabs (SQL editor, document browser, function editor,
// canvas) and of every tab of Supabase and MongoDB connections. The hosted editors come with their
// own work; until then the host names what the tab will show.
class TabContentView : public QWidget {
    Q_OBJECT
public:
    enum class ContentKind { canvas, sqlEditor, functionEditor, documentBrowser, tableBrowser };

    TabContentView(DatabaseTab *tab, DatabaseType databaseType, const ViewEnvironment &environment,
                   QWidget *parent = nullptr);
    void setUpContent();
    ContentKind contentKind() const { return m_kind; }
    DatabaseTab *tab() const { return m_tab; }

    static ContentKind contentKindFor(const DatabaseTab &tab, DatabaseType databaseType);

private:
    QPointer<DatabaseTab> m_tab;
    DatabaseType m_databaseType;
    ViewEnvironment m_environment;
    ContentKind m_kind = ContentKind::tableBrowser;
    bool m_setUp = false;
};
