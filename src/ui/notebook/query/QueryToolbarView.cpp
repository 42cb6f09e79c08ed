/*
 * Lays out the collapse control and the Run control in one row and keeps both in step with a query
 * block's view model. Each change signal schedules a coalesced call that ends in applyState, which
 * reads the view model afresh and pushes the status, running and enabled state into the two
 * buttons. Clicks leave through the callbacks given at construction, so no query is started here.
 */
#include "ui/notebook/query/QueryToolbarView.h"

#include "services/notebook/QueryBlockViewModel.h"
#include "ui/kit/RunStatusText.h"
#include "ui/notebook/query/QueryToolbarButtons.h"

#include <QEvent>
#include <QHBoxLayout>

QueryToolbarView::QueryToolbarView(QueryBlockViewModel *viewModel, std::function<void()> onRun, bool isCollapsed,
                                   std::function<void()> onToggleCollapse, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_isCollapsed(isCollapsed),
      m_collapseButton(new QueryCollapseButton(this)), m_runButton(new QueryRunButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 8);
    row->setSpacing(6);
    row->addWidget(m_collapseButton, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(m_runButton, 0, Qt::AlignBottom);
    m_collapseButton->setCollapsed(isCollapsed);
    // A press only reports: m_isCollapsed keeps its value until setCollapsed is called.
    connect(m_collapseButton, &QAbstractButton::clicked, this, [onToggleCollapse] {
        if (onToggleCollapse)
            onToggleCollapse();
    });
    connect(m_runButton, &QAbstractButton::clicked, this, [onRun] {
        if (onRun)
            onRun();
    });
    if (viewModel)
        connect(viewModel, &QueryBlockViewModel::changed, this, &QueryToolbarView::scheduleApply);
    // Called directly so the controls are filled when the constructor returns; the signal covers
    // later changes only.
    applyState();
}

QueryToolbarView::~QueryToolbarView() = default;

QString QueryToolbarView::statusText(const QueryBlockViewModel &viewModel, const QLocale &locale)
{
    const std::optional<QueryResult> &result = viewModel.queryResult();
    // A missing result goes on as nullopt rather than as zero rows, which keeps "no result" apart
    // from a result with no rows.
    return statusText(viewModel.isConnecting(), viewModel.connectionError(), viewModel.queryError().has_value(),
                      viewModel.executionTime(),
                      result ? std::optional(result->rowCount()) : std::nullopt, locale);
}

QString QueryToolbarView::statusText(bool isConnecting, const std::optional<QString> &connectionError, bool runFailed,
                                     std::optional<double> executionSeconds, std::optional<qint64> resultRows,
                                     const QLocale &locale)
{
    // The order of the tests is the precedence: a new connection attempt hides an earlier
    // connection error, and a connection error hides the outcome of the last run.
    if (isConnecting)
        return tr("Connecting...");
    if (connectionError)
        return *connectionError;
    return RunStatusText::text(runFailed, executionSeconds, resultRows, locale);
}

bool QueryToolbarView::canRun(const QueryBlockViewModel &viewModel)
{
    // A text of blanks and line breaks trims to nothing and counts as no statement.
    return !viewModel.isExecutingQuery() && viewModel.config() && !viewModel.config()->queryText.trimmed().isEmpty();
}

void QueryToolbarView::setCollapsed(bool collapsed)
{
    m_isCollapsed = collapsed;
    m_collapseButton->setCollapsed(collapsed);
}

void QueryToolbarView::applyState()
{
    // The guarded pointer turns null when the view model is destroyed; the controls then keep what
    // they last showed.
    if (!m_viewModel)
        return;
    m_collapseButton->setStatus(statusText(*m_viewModel));
    m_runButton->setRunning(m_viewModel->isExecutingQuery());
    m_runButton->setEnabled(canRun(*m_viewModel));
}

void QueryToolbarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The status line follows the locale.
    if (event->type() == QEvent::LocaleChange)
        applyState();
}

void QueryToolbarView::scheduleApply()
{
    m_apply.schedule();
}
