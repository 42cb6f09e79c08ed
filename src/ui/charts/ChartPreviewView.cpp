/*
 * Shows a chart block as one of four stacked pages: loading, error, empty axes or the chart.
 * Changes in the view model go through scheduleUpdate, and updateFromModel reads the model afresh
 * and picks the page, testing in the order loading, error, no data, chart. The chart widget comes
 * from a library that must have loaded before the first tavo_ call. It is kept while the kind of
 * chart stays the same, and gets new points when their ids or the type change. A new title takes a
 * shorter way, straight to updateReading.
 */
#include "ui/charts/ChartPreviewView.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/ChartNote.h"
#include "services/notebook/ChartReading.h"
#include "ui/charts/ChartEmptyStateView.h"
#include "ui/charts/ChartViewLibrary.h"
#include "ui/charts/qtcharts/ChartViews.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

// The indeterminate progress circle of the loading state.
class ChartLoadingIndicator : public QWidget {
public:
    explicit ChartLoadingIndicator(QWidget *parent) : QWidget(parent), m_spinner(this) { setFixedSize(20, 20); }
    void setRunning(bool running) { m_spinner.setRunning(running); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is looked up at each paint, so the circle needs no part in applyColours.
        m_spinner.paint(painter, rect(), SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
    }

private:
    Spinner m_spinner;
};

namespace {

// Several types share a kind, and showChart keeps its widget within a kind: going from
// groupedColumn to stackedColumn reuses it, going to line replaces it.
ChartKind kindOf(ChartType type)
{
    switch (type) {
    case ChartType::groupedColumn:
    case ChartType::stackedColumn:
    case ChartType::hundredPercentStackedColumn: return ChartKind::columns;
    case ChartType::groupedBar:
    case ChartType::stackedBar:
    case ChartType::hundredPercentStackedBar: return ChartKind::bars;
    case ChartType::line: return ChartKind::line;
    case ChartType::stackedArea:
    case ChartType::hundredPercentStackedArea: return ChartKind::areas;
    case ChartType::histogram: return ChartKind::histogram;
    case ChartType::scatter: return ChartKind::scatter;
    case ChartType::pie: return ChartKind::pie;
    case ChartType::pivotTable: return ChartKind::pivot;
    }
    // Reached just by a value outside the enumerators above. With no default case, a compiler can
    // warn when a new type is not handled.
    return ChartKind::columns;
}

QFont captionFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

// The ids keep the order of the points, so in showChart's comparison a new order counts as a
// change.
QList<QUuid> idsOf(const QList<ChartDataPoint> &points)
{
    QList<QUuid> ids;
    ids.reserve(points.size());
    for (const ChartDataPoint &point : points)
        ids.append(point.id);
    return ids;
}

} // namespace

ChartPreviewView::ChartPreviewView(ChartBlockViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_pages(new QStackedLayout(this)), m_loadingPage(new QWidget(this)),
      m_errorPage(new QWidget(this)), m_chartPage(new QWidget(this)), m_emptyPage(new QWidget(this)),
      m_loadingText(new QLabel(QStringLiteral("Loading chart data..."), m_loadingPage)),
      m_errorSymbol(new QLabel(m_errorPage)), m_errorText(new QLabel(m_errorPage)), m_noteText(new QLabel(m_chartPage)),
      m_spinner(new ChartLoadingIndicator(m_loadingPage))
{
    auto *loading = new QVBoxLayout(m_loadingPage);
    loading->addStretch();
    loading->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loading->addSpacing(8);
    loading->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_loadingText->setFont(captionFont());

    auto *error = new QVBoxLayout(m_errorPage);
    error->setContentsMargins(16, 16, 16, 16);
    error->addStretch();
    error->addWidget(m_errorSymbol, 0, Qt::AlignHCenter);
    error->addSpacing(8);
    error->addWidget(m_errorText);
    error->addStretch();
    m_errorText->setFont(captionFont());
    m_errorText->setAlignment(Qt::AlignHCenter);
    m_errorText->setWordWrap(true);
    // Lets the user select the message with the mouse and copy it.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *chart = new QVBoxLayout(m_chartPage);
    chart->setContentsMargins(16, 16, 16, 8);
    chart->setSpacing(4);
    m_noteText->setFont(captionFont());
    m_noteText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The note is the page's one fixed entry; showChart later inserts the chart above it.
    chart->addWidget(m_noteText);

    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(0, 0, 0, 0);

    for (QWidget *page : {m_loadingPage, m_errorPage, m_chartPage, m_emptyPage})
        m_pages->addWidget(page);
    applyColours();

    if (m_viewModel) {
        // The braced list works because the five signals have the same pointer type; one with
        // other parameters needs its own connect.
        for (auto signal : {&ChartBlockViewModel::isLoadingChartChanged, &ChartBlockViewModel::chartErrorChanged,
                            &ChartBlockViewModel::chartDataChanged, &ChartBlockViewModel::chartNoteChanged,
                            &ChartBlockViewModel::configChanged})
            connect(m_viewModel, signal, this, &ChartPreviewView::scheduleUpdate);
        // The title is used in updateReading alone, so a change needs neither a new page nor new
        // points. The block is looked up once, here.
        if (NotebookBlock *block = m_viewModel->block())
            connect(block, &NotebookBlock::titleChanged, this, &ChartPreviewView::updateReading);
    }
    // Shows the model's present state at once, without waiting for a first signal.
    updateFromModel();
}

ChartPreviewView::~ChartPreviewView() = default;

QString ChartPreviewView::errorText() const
{
    return m_errorText->text();
}

QString ChartPreviewView::noteText() const
{
    // isHidden tells whether the label itself was hidden, so the note is still reported while the
    // window or the chart page is not on screen.
    return m_noteText->isHidden() ? QString() : m_noteText->text();
}

void ChartPreviewView::scheduleUpdate()
{
    m_update.schedule();
}

void ChartPreviewView::updateFromModel()
{
    if (!m_viewModel)
        return;
    const ChartBlockViewModel &model = *m_viewModel;
    // Tested first, so an error or points still held by the model do not show during a load.
    if (model.isLoadingChart()) {
        m_state = State::loading;
        m_spinner->setRunning(true);
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    // Every page but the loading one passes here, so the circle does not run on unseen.
    m_spinner->setRunning(false);
    if (model.chartError()) {
        m_state = State::error;
        m_errorText->setText(*model.chartError());
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    if (model.chartData().isEmpty()) {
        m_state = State::empty;
        showEmptyAxes();
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    // The library is asked for once there are points to draw; the loading, error and empty pages
    // do without it. The calls in showChart and the one for left out slices rely on this check.
    if (const std::optional<std::string> failure = loadChartViewLibrary()) {
        m_state = State::error;
        m_errorText->setText(tr("Charts could not be loaded: %1").arg(QString::fromStdString(*failure)));
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    m_state = State::chart;
    // Without a config the points are drawn as grouped columns.
    const ChartType type = model.config() ? model.config()->chartType : ChartType::groupedColumn;
    showChart(type, model.chartData());
    // Asked after showChart, which makes sure that the view exists and has the current points.
    const QString note = chartNoteWithLeftOutSlices(model.chartNote(), tavo_chart_view_left_out_slices(m_chartView));
    m_noteText->setText(note);
    m_noteText->setHidden(note.isEmpty());
    // Needed even if showChart found nothing to change, since the config may differ. It must
    // follow showChart, which sets the m_chartType used in the reading.
    updateReading();
    m_pages->setCurrentWidget(m_chartPage);
}

void ChartPreviewView::updateReading()
{
    // A title can change before the first chart has been built; the update that builds it then
    // reads the title itself.
    if (!m_chartView || !m_viewModel)
        return;
    const NotebookBlock *block = m_viewModel->block();
    // The chart's own stand-in for a missing title, as the notebook's card shows it.
    const QString title = block && !block->title().isEmpty() ? block->title() : tr("Untitled Chart");
    const std::optional<ChartBlockConfig> &config = m_viewModel->config();
    const ChartReading reading = chartReading(title, m_chartType, config ? &*config : nullptr, m_viewModel->chartData());
    m_chartView->setAccessibleName(reading.name);
    m_chartView->setAccessibleDescription(reading.description);
}

void ChartPreviewView::showChart(ChartType type, const QList<ChartDataPoint> &points)
{
    const ChartKind kind = kindOf(type);
    // The kind is held as an int, hence the cast. Deleting the old view also takes it out of the
    // page's layout.
    if (!m_chartView || m_chartKind != int(kind)) {
        delete m_chartView;
        m_chartView = tavo_chart_view_new(kind, type);
        setAccessibleRole(m_chartView, QAccessible::Chart);
        m_chartView->setParent(m_chartPage);
        // Index 0 puts the chart above the note, and the stretch of 1 gives it the height the note
        // does not need.
        static_cast<QVBoxLayout *>(m_chartPage->layout())->insertWidget(0, m_chartView, 1);
        m_chartKind = int(kind);
        // A new view has no points yet. As updateFromModel never passes an empty list, the cleared
        // ids cannot match below, and the points are sent.
        m_chartPointIds.clear();
    }
    const QList<QUuid> ids = idsOf(points);
    // Points are compared by id, not by value: changed values under the same ids and type do not
    // reach the view.
    if (ids == m_chartPointIds && type == m_chartType)
        return;
    m_chartPointIds = ids;
    m_chartType = type;
    tavo_chart_view_set_points(m_chartView, kind, type, &points);
}

void ChartPreviewView::showEmptyAxes()
{
    const std::optional<ChartBlockConfig> &config = m_viewModel->config();
    const auto first = [&config](const char *key) -> std::optional<QString> {
        if (!config)
            return std::nullopt;
        // A missing key gives an empty list, so it ends as no column, just like a key with nothing
        // in it. Of several columns the first is shown.
        const QStringList columns = config->fields.value(QString::fromLatin1(key));
        return columns.isEmpty() ? std::nullopt : std::optional(columns.first());
    };
    const std::optional<QString> x = first("xAxis");
    const std::optional<QString> y = first("yAxis");
    // Two missing columns also equal the members' state before any view exists, so m_emptyBuilt is
    // needed to get the first one built.
    if (m_emptyBuilt && x == m_emptyX && y == m_emptyY)
        return;
    // The view takes its columns in its constructor alone, so a change means a new one.
    delete m_emptyView;
    m_emptyView = new ChartEmptyStateView(x, y, 52, 28, m_emptyPage);
    m_emptyPage->layout()->addWidget(m_emptyView);
    m_emptyX = x;
    m_emptyY = y;
    m_emptyBuilt = true;
}

void ChartPreviewView::applyColours()
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    for (QLabel *label : {m_loadingText, m_errorText, m_noteText}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
    // The symbol's colour is part of its pixmap, so it has to be made again, where the labels need
    // just a palette entry.
    m_errorSymbol->setPixmap(SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle"), 22,
                                                 SystemColors::color(SystemColor::systemOrange, dark), devicePixelRatioF()));
}

void ChartPreviewView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyColours sets the palettes of child labels, not of this widget, so it does not bring
    // this event back.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}
