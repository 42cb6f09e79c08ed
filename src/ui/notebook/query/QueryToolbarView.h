#pragma once

#include "platform/CoalescedCall.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QueryBlockViewModel;
class QueryCollapseButton;
class QueryRunButton;

// The strip under a query block's editor: the collapse chevron with the status line, and the Run
// control with its shortcut hint. It follows the view model by itself, one redraw a main-loop turn.
class QueryToolbarView : public QWidget {
    Q_OBJECT
public:
    QueryToolbarView(QueryBlockViewModel *viewModel, std::function<void()> onRun, bool isCollapsed,
                     std::function<void()> onToggleCollapse, QWidget *parent = nullptr);
    ~QueryToolbarView() override;

    // The status line: connecting, a connection error, else the last run: that it failed (and
    // after how long, when it reached the server), or its rows and time.
    static QString statusText(const QueryBlockViewModel &viewModel, const QLocale &locale = QLocale());
    static QString statusText(bool isConnecting, const std::optional<QString> &connectionError, bool runFailed,
                              std::optional<double> executionSeconds, std::optional<qint64> resultRows,
                              const QLocale &locale);
    // Whether the Run control accepts a click: no run under way and a statement to run.
    static bool canRun(const QueryBlockViewModel &viewModel);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_isCollapsed; }
    QueryCollapseButton *collapseButton() const { return m_collapseButton; }
    QueryRunButton *runButton() const { return m_runButton; }
    // The state as the controls show it now.
    void applyState();

protected:
    void changeEvent(QEvent *event) override;

private:
    void scheduleApply();

    QPointer<QueryBlockViewModel> m_viewModel;
    bool m_isCollapsed;
    QueryCollapseButton *m_collapseButton;
    QueryRunButton *m_runButton;
    CoalescedCall m_apply{[this] { applyState(); }};
};
