/*
 * Shows the state of a query's view model on a card, as a grid or as a message. configure ties the
 * card to a block and a view model and renders at once; later changed signals go through
 * m_renderLoop, which calls renderResults. That method reads the view model afresh each time, so
 * no signal has to carry data. The grid and the message share one area, and each path hides one
 * before showing the other.
 */
#include "ui/notebook/dashboards/DashboardQueryItem.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "ui/grid/TableListViewController.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

DashboardQueryItem::DashboardQueryItem(NotificationCenter &notifications, QWidget *parent)
    : DashboardBaseItem(notifications, parent), m_notifications(notifications), m_resultsContainer(new QWidget),
      m_emptyLabel(new QLabel), m_renderLoop([this] { renderResults(); })
{
    auto *results = new QVBoxLayout(m_resultsContainer);
    results->setContentsMargins(0, 0, 0, 0);
    m_emptyLabel->setFont(ViewStyle::font(13));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    // One of the two shows at a time, the message centred over the whole container.
    auto *content = new QWidget;
    auto *pages = new QStackedLayout(content);
    // Both pages lie over each other, so the hide and show calls in renderResults and showMessage
    // decide what is seen, not the layout's current page.
    pages->setStackingMode(QStackedLayout::StackAll);
    pages->addWidget(m_resultsContainer);
    pages->addWidget(m_emptyLabel);
    setContent(content);
    showMessage(tr("No results yet"), SystemColor::secondaryLabel);
}

// The connected lambda uses m_renderLoop, a member destroyed before QObject's own destructor would
// drop the connection, so it is cut here first.
DashboardQueryItem::~DashboardQueryItem() { disconnect(m_observation); }

void DashboardQueryItem::configure(NotebookBlock &block, QueryBlockViewModel *viewModel, bool isPublished)
{
    configureBase(block, isPublished);
    // The stored id starts out empty, so the first call counts as another block; deleting the null
    // grid then does nothing.
    const bool sameBlock = m_currentBlockId == block.id();
    m_currentBlockId = block.id();
    if (!sameBlock) {
        delete m_resultsGrid;
        // A plain pointer does not clear itself, and renderResults tests it to choose between
        // updating and building.
        m_resultsGrid = nullptr;
    }
    observe(viewModel);
    renderResults();
}

// The old connection goes first, or configuring again with the same view model would add a second
// one. A null view model leaves the card unconnected, and one destroyed later reads as null
// through the QPointer; renderResults shows the empty message for both.
void DashboardQueryItem::observe(QueryBlockViewModel *viewModel)
{
    disconnect(m_observation);
    m_viewModel = viewModel;
    if (viewModel)
        m_observation = connect(viewModel, &QueryBlockViewModel::changed, this, [this] { m_renderLoop.schedule(); });
}

void DashboardQueryItem::renderResults()
{
    if (!m_viewModel) {
        m_state = State::empty;
        showMessage(tr("No results yet"), SystemColor::secondaryLabel);
        return;
    }
    const std::optional<QueryResult> &result = m_viewModel->queryResult();
    // A result with columns wins over an error or a running query, so its rows stay up for as long
    // as the view model holds it. One without columns falls through to the messages below.
    if (result && !result->columns().isEmpty()) {
        m_state = State::result;
        m_emptyLabel->hide();
        m_resultsContainer->show();
        TableListViewController::State state;
        state.queryResult = *result;
        if (m_resultsGrid) {
            m_resultsGrid->update(state);
            return;
        }
        TableListViewController::Configuration configuration;
        configuration.showPaddingRows = false;
        configuration.isReadOnly = true;
        configuration.cacheNamespace = QString();
        m_resultsGrid = new TableListViewController(std::move(configuration), state, m_notifications);
        // Adding the grid to the layout also makes the container its parent, which then owns it.
        m_resultsContainer->layout()->addWidget(m_resultsGrid);
        return;
    }
    if (const std::optional<QString> &error = m_viewModel->queryError()) {
        m_state = State::error;
        showMessage(*error, SystemColor::systemRed);
    } else if (m_viewModel->isExecutingQuery()) {
        m_state = State::running;
        showMessage(tr("Running query..."), SystemColor::secondaryLabel);
    } else {
        m_state = State::empty;
        showMessage(tr("No results yet"), SystemColor::secondaryLabel);
    }
}

// The grid is hidden with its container, not deleted, so the next result for the same block can
// update it.
void DashboardQueryItem::showMessage(const QString &text, SystemColor color)
{
    m_resultsContainer->hide();
    m_emptyLabel->setText(text);
    // Kept so that refreshColours can resolve the same colour again for a new appearance.
    m_messageColor = color;
    ViewStyle::setTextColor(m_emptyLabel, SystemColors::current(color, this));
    m_emptyLabel->show();
}

void DashboardQueryItem::refreshColours()
{
    DashboardBaseItem::refreshColours();
    ViewStyle::setTextColor(m_emptyLabel, SystemColors::current(m_messageColor, this));
}
