#pragma once

#include "platform/CoalescedCall.h"
#include "ui/notebook/dashboards/DashboardBaseItem.h"
#include "ui/kit/SystemColors.h"

#include <QPointer>
#include <QUuid>

#include <optional>

class QueryBlockViewModel;
class TableListViewController;

// A query block's card: the block's last result as a read-only grid, or one line saying there is
// none yet, that the query runs, or why it failed. It follows its view model, one rendering per
// main-loop turn; the grid is kept for the same block and built anew for another.
class DashboardQueryItem : public DashboardBaseItem {
    Q_OBJECT
public:
    enum class State { result, error, running, empty };

    DashboardQueryItem(NotificationCenter &notifications, QWidget *parent = nullptr);
    ~DashboardQueryItem() override;

    void configure(NotebookBlock &block, QueryBlockViewModel *viewModel, bool isPublished);
    // Brings the card in line with the view model's state now.
    void renderResults();

    State state() const { return m_state; }
    QLabel *messageLabel() const { return m_emptyLabel; }
    // The grid of the shown result; null without one.
    TableListViewController *resultsGrid() const { return m_resultsGrid; }

private:
    void observe(QueryBlockViewModel *viewModel);
    void showMessage(const QString &text, SystemColor color);
    void refreshColours() override;

    NotificationCenter &m_notifications;
    QWidget *m_resultsContainer;
    QLabel *m_emptyLabel;
    TableListViewController *m_resultsGrid = nullptr;
    std::optional<QUuid> m_currentBlockId;
    QPointer<QueryBlockViewModel> m_viewModel;
    QMetaObject::Connection m_observation;
    CoalescedCall m_renderLoop;
    SystemColor m_messageColor = SystemColor::secondaryLabel;
    State m_state = State::empty;
};
