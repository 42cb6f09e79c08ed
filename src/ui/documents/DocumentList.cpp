#include "services/ApplicationEnvironment.h"
#include "ui/documents/DocumentList.h"

#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "model/RowFilter.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/documents/DocumentListScrollView.h"
#include "ui/kit/FloatingPlacement.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QLabel>
#include <QShowEvent>

DocumentList::DocumentList(DatabaseTab *tab, const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_environment(environment)
{
    setObjectName(QStringLiteral("DocumentList"));
    m_modificationTracker = new TableModificationTracker(this);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("DocumentListError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->hide();

    m_bar = new FloatingActionBar(*m_environment.application->notifications, this);
    m_barPlacement = new FloatingPlacement(m_bar, [this](const QSize &sizeHint) {
        return FloatingPlacement::bottomCentred(sizeHint, rect(), barBottomPadding);
    });
    m_bar->instance = environment.instance;
    if (m_tab) {
        m_bar->tabID = m_tab->id();
        m_bar->tableName = m_tab->name();
        QPointer<DatabaseTab> boundTab = m_tab;
        m_bar->viewMode = [boundTab] { return boundTab ? boundTab->viewMode() : DatabaseTab::ViewMode::content; };
        m_bar->setViewMode = [boundTab](DatabaseTab::ViewMode mode) {
            if (boundTab)
                boundTab->setViewMode(mode);
        };
    }
    m_bar->setModificationTracker(m_modificationTracker);
    if (environment.instance && environment.instance->connection())
        m_bar->databaseType = environment.instance->connection()->databaseType();
    m_bar->onRefresh = [this](int page, int pageSize, bool) { loadDocuments(page, pageSize); };
    m_bar->onLoadDocuments = [this](const std::optional<QString> &filter) { loadWithFilter(filter); };
    m_bar->onCommitModifications = [] {};
    m_bar->onNewRecord = [] {};
    m_bar->onDiscardChanges = [] {};
    setViewState(TableListViewState::loading());
}

DocumentList::~DocumentList() = default;

QCoro::Task<void> DocumentList::loadDocuments(int page, int pageSize, std::optional<QString> filter)
{
    QPointer<DocumentList> self(this);
    const quint64 attempt = ++m_loadAttempt;
    setViewState(TableListViewState::loading());
    const QString collection = m_tab ? m_tab->name() : QString();
    const QString filterText = filter ? *filter : m_currentActiveFilter.value_or(QString());
    const qint64 skip = qint64(page - 1) * pageSize;

    std::optional<QueryResult> result;
    std::exception_ptr failure;
    try {
        DatabaseService *service = m_environment.instance ? m_environment.instance->databaseService() : nullptr;
        if (!service)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
        DatabaseValueMap filterMap;
        filterMap.insert(QStringLiteral("rawQuery"), DatabaseValue::makeString(filterText));
        result = co_await service->findDocuments(collection, std::nullopt, filterMap, skip, pageSize);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load owns the list now.
    if (!self || attempt != self->m_loadAttempt)
        co_return;
    m_page = page;
    if (failure) {
        setViewState(TableListViewState::error(describeException(failure)));
        co_return;
    }
    m_cachedDocuments = std::make_shared<QueryResult>(std::move(*result));
    m_cachedTabName = m_tab ? std::optional<QString>(m_tab->name()) : std::nullopt;
    setViewState(TableListViewState::loaded(*m_cachedDocuments, DatabaseSchemaResult{}));
}

std::optional<QString> DocumentList::activeFilter() const
{
    if (!m_tab || !m_tab->filterColumn() || !m_tab->filterValue())
        return std::nullopt;
    if (!m_environment.instance || !m_environment.instance->databaseService())
        return std::nullopt;
    const QList<FilterCondition> conditions{FilterCondition::make(
        FilterConjunction::whereClause, *m_tab->filterColumn(), FilterOperator::equals, *m_tab->filterValue())};
    return m_environment.instance->databaseService()->filterText(conditions, m_tab->name(), m_tab->databaseSchema());
}

QCoro::Task<void> DocumentList::loadOnAppear()
{
    if (!m_tab)
        co_return;
    if (m_cachedTabName && *m_cachedTabName == m_tab->name() && m_cachedDocuments && !m_tab->forceFetch()) {
        setViewState(TableListViewState::loaded(*m_cachedDocuments, DatabaseSchemaResult{}));
        co_return;
    }
    QPointer<DocumentList> self(this);
    const std::optional<QString> filter = activeFilter();
    m_currentActiveFilter = filter;
    co_await loadDocuments(1, defaultPageSize, filter);
    if (self && self->m_tab)
        self->m_tab->setForceFetch(false);
}

QCoro::Task<void> DocumentList::loadWithFilter(std::optional<QString> filter)
{
    m_currentActiveFilter = filter && !filter->isEmpty() ? filter : std::nullopt;
    co_await loadDocuments(1, defaultPageSize, filter);
}

void DocumentList::setViewState(TableListViewState state)
{
    m_viewState = std::move(state);
    switch (m_viewState.kind) {
    case TableListViewState::Kind::loading:
        // The cards go while a page loads, with their pending actions and edits.
        dropScrollView();
        m_errorLabel->hide();
        break;
    case TableListViewState::Kind::error:
        dropScrollView();
        m_errorLabel->setText(m_viewState.message);
        m_errorLabel->show();
        break;
    case TableListViewState::Kind::loaded:
        m_errorLabel->hide();
        showPage(m_cachedDocuments);
        break;
    }
    const qint64 rows = m_viewState.result ? m_viewState.result->totalCount : 0;
    m_bar->setState(m_page, rows, 0, false, m_viewState.kind == TableListViewState::Kind::loading);
    placeChildren();
    m_bar->raise();
    emit viewStateChanged();
}

void DocumentList::showPage(const std::shared_ptr<QueryResult> &page)
{
    if (m_scrollView && m_shownPage == page)
        return;
    dropScrollView();
    m_shownPage = page;
    QPointer<DocumentList> self(this);
    auto refresh = [self]() -> QCoro::Task<void> {
        if (self)
            return self->loadDocuments();
        return []() -> QCoro::Task<void> { co_return; }();
    };
    m_scrollView = new DocumentListScrollView(page, m_environment.instance, m_tab, refresh,
                                              *m_environment.application->notifications, this);
    m_scrollView->show();
}

void DocumentList::dropScrollView()
{
    if (!m_scrollView)
        return;
    // Later, not now: a card of it may be the one whose deletion started this load.
    m_scrollView->hide();
    m_scrollView->deleteLater();
    m_scrollView = nullptr;
    m_shownPage.reset();
}

void DocumentList::placeChildren()
{
    if (m_scrollView)
        m_scrollView->setGeometry(rect().adjusted(-leadingOverhang, 0, 0, 0));
    m_errorLabel->setGeometry(rect().adjusted(24, 24, -24, -24));
    m_barPlacement->place();
    m_bar->raise();
}

void DocumentList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadOnAppear();
}

void DocumentList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}
