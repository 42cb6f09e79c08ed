/*
 * Chooses and builds the one widget that fills a tab's page. The constructor only stores its
 * arguments; setUpContent() does the building, once, after contentKindFor() has mapped the tab
 * type and engine to a kind. Each branch creates its widget and hands it to installContent(),
 * which replaces any earlier one and puts it in the layout. A canvas without a connection instance
 * falls back to the placeholder.
 */
#include "ui/tabs/TabContentView.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "ui/canvas/CanvasViewController.h"
#include "ui/documents/DocumentList.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/schema/FunctionEditorView.h"
#include "ui/sqleditor/SQLEditorView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// An engine not listed here gets the placeholder for its tabs, apart from canvas tabs and MongoDB,
// which are decided before this is asked.
bool isSQLEngine(DatabaseType type)
{
    // Supabase runs on the PostgreSQL driver and shows what PostgreSQL shows.
    return type == DatabaseType::convex || type == DatabaseType::postgres || type == DatabaseType::supabase
           || type == DatabaseType::sqlite || type == DatabaseType::mysql;
}

} // namespace

TabContentView::TabContentView(DatabaseTab *tab, DatabaseType databaseType, const ViewEnvironment &environment,
                               QWidget *parent)
    : QWidget(parent), m_tab(tab), m_databaseType(databaseType), m_environment(environment),
      m_instance(environment.instance)
{
    setObjectName(QStringLiteral("TabContentView"));
}

TabContentView::~TabContentView() = default;

// The order of the checks matters. Canvas wins on every engine, MongoDB included; after that
// MongoDB takes all its remaining tabs, so even an sqlEditor tab there gives documentBrowser.
TabContentView::ContentKind TabContentView::contentKindFor(const DatabaseTab &tab, DatabaseType databaseType)
{
    if (tab.type() == DatabaseTab::TabType::canvas)
        return ContentKind::canvas;
    if (databaseType == DatabaseType::mongodb)
        return ContentKind::documentBrowser;
    if (!isSQLEngine(databaseType))
        return ContentKind::message;
    switch (tab.type()) {
    case DatabaseTab::TabType::sqlEditor:
        return ContentKind::sqlEditor;
    case DatabaseTab::TabType::functionEditor:
        return ContentKind::functionEditor;
    default:
        return ContentKind::message;
    }
}

void TabContentView::setUpContent()
{
    // A call without a tab returns before m_setUp is set, so it does not use up the single setup.
    if (m_setUp || !m_tab)
        return;
    m_setUp = true;
    m_kind = contentKindFor(*m_tab, m_databaseType);
    switch (m_kind) {
    case ContentKind::canvas:
        setUpCanvas();
        break;
    case ContentKind::sqlEditor:
        installContent(new SQLEditorView(m_environment));
        break;
    case ContentKind::functionEditor:
        installContent(new FunctionEditorView(m_environment));
        break;
    case ContentKind::documentBrowser:
        installContent(new DocumentList(m_tab, m_environment));
        break;
    case ContentKind::message:
        setUpPlaceholder();
        break;
    }
}

void TabContentView::setUpCanvas()
{
    if (!m_instance) {
        // Corrects the kind chosen earlier, so that m_kind matches the placeholder really shown.
        m_kind = ContentKind::message;
        setUpPlaceholder();
        return;
    }
    m_canvasViewController = std::make_unique<CanvasViewController>(*m_environment.application->notifications, m_instance);
    m_canvasViewController->loadView();
    installContent(m_canvasViewController->view());
    // Called only after the view has been loaded, placed in the layout and shown.
    m_canvasViewController->onShown();
}

void TabContentView::setUpPlaceholder()
{
    // Created without a parent; adding it to the layout in installContent() gives it one, and with
    // that an owner.
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("TabContentPlaceholder"));
    auto *label = new QLabel(tr("No collection selected"), container);
    label->setFont(ViewStyle::font(18, QFont::Medium));
    label->setAlignment(Qt::AlignCenter);
    ViewStyle::setTextColor(label, SystemColors::current(SystemColor::secondaryLabel, label));
    // The colour set above is resolved for the appearance of that moment, so it has to be looked
    // up again when the appearance changes. m_environment.application must be set, here as in
    // setUpCanvas().
    m_environment.application->notifications->observe(
        label, AppNotification::appAppearanceDidChange, [label](const QVariantMap &) {
            ViewStyle::setTextColor(label, SystemColors::current(SystemColor::secondaryLabel, label));
        });
    auto *layout = new QVBoxLayout(container);
    layout->addWidget(label, 0, Qt::AlignCenter);
    installContent(container);
}

void TabContentView::installContent(QWidget *view)
{
    // Installing the view already held must not delete it. Deleting a different one also takes it
    // out of the layout, so two contents never share the page.
    if (m_contentView && m_contentView != view)
        delete m_contentView.data();
    m_contentView = view;
    // The cast holds as long as this widget's layout is the QVBoxLayout created here; another
    // layout type set elsewhere would break it.
    auto *layout = this->layout() ? static_cast<QVBoxLayout *>(this->layout()) : new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->show();
}
