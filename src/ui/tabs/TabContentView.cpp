#include "ui/tabs/TabContentView.h"

#include "model/DatabaseTab.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sqleditor/SQLEditorView.h"

#include <QLabel>
#include <QVBoxLayout>

TabContentView::TabContentView(DatabaseTab *tab, DatabaseType databaseType, const ViewEnvironment &environment,
                               QWidget *parent)
    : QWidget(parent), m_tab(tab), m_databaseType(databaseType), m_environment(environment)
{
    setObjectName(QStringLiteral("TabContentView"));
}

TabContentView::ContentKind TabContentView::contentKindFor(const DatabaseTab &tab, DatabaseType databaseType)
{
    switch (tab.type()) {
    case DatabaseTab::TabType::canvas:
        return ContentKind::canvas;
    case DatabaseTab::TabType::sqlEditor:
        return ContentKind::sqlEditor;
    case DatabaseTab::TabType::functionEditor:
        return ContentKind::functionEditor;
    default:
        return databaseType == DatabaseType::mongodb ? ContentKind::documentBrowser : ContentKind::tableBrowser;
    }
}

void TabContentView::setUpContent()
{
    if (m_setUp || !m_tab)
        return;
    m_setUp = true;
    m_kind = contentKindFor(*m_tab, m_databaseType);
    auto *layout = new QVBoxLayout(this);
    if (m_kind == ContentKind::sqlEditor) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SQLEditorView(m_environment, this));
        return;
    }
    static const char *titles[] = {"Canvas", "SQL Editor", "Function Editor", "Documents", "Table"};
    auto *label = new QLabel(tr(titles[int(m_kind)]) + QStringLiteral(" · ") + m_tab->name(), this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ViewStyle::font(13));
    ViewStyle::setTextColor(label, SystemColors::current(SystemColor::secondaryLabel));
    layout->addWidget(label);
}
