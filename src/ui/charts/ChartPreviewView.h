#pragma once

#include "model/notebook/ChartDataPoint.h"
#include "model/notebook/ChartType.h"
#include "services/notebook/ChartBlockViewModel.h"

#include "platform/CoalescedCall.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;

// The one view of a chart block's state: loading, the error text, the empty axes, or the chart of
// the configured type with the line naming what the points leave out under it. It follows the
// view model and changes nothing; the chart is built again only when the points or the type change.
class ChartPreviewView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, empty, chart };

    explicit ChartPreviewView(ChartBlockViewModel *viewModel, QWidget *parent = nullptr);
    ~ChartPreviewView() override;

    State state() const { return m_state; }
    // The chart view of the chart state (a BarChartView, PieChartView and so on), else null.
    QWidget *chartView() const { return m_chartView; }
    QString errorText() const;
    QString noteText() const;
    QWidget *emptyStateView() const { return m_emptyView; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Coalesces the model's changes into one pass per main-loop turn.
    void scheduleUpdate();
    void updateFromModel();
    void showChart(ChartType type, const QList<ChartDataPoint> &points);
    // What a screen reader hears of the shown chart: its title, type and points.
    void updateReading();
    void showEmptyAxes();
    void applyColours();

    QPointer<ChartBlockViewModel> m_viewModel;
    State m_state = State::empty;
    CoalescedCall m_update{[this] { updateFromModel(); }};
    QStackedLayout *m_pages;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    QWidget *m_chartPage;
    QWidget *m_emptyPage;
    QLabel *m_loadingText;
    QLabel *m_errorSymbol;
    QLabel *m_errorText;
    QLabel *m_noteText;
    class ChartLoadingIndicator *m_spinner;
    QWidget *m_chartView = nullptr;
    QWidget *m_emptyView = nullptr;
    // What the shown chart was built from: its kind, type and the points' ids.
    int m_chartKind = -1;
    ChartType m_chartType = ChartType::groupedColumn;
    QList<QUuid> m_chartPointIds;
    std::optional<QString> m_emptyX;
    std::optional<QString> m_emptyY;
    bool m_emptyBuilt = false;
};
