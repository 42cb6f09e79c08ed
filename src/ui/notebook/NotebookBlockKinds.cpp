/*
 * Maps each kind of block to a row of functions that make and fill its widgets, so callers can
 * handle blocks without knowing their concrete types. On the notebook a row makes an item and a
 * controller, and configureItem joins the two. On the dashboard it makes a card, and configureCard
 * fills it from the block and, except for text, a view model. The functions of one row belong
 * together: a card must be configured by the row that made it.
 */
#include "ui/notebook/NotebookBlockKinds.h"

#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "ui/notebook/NotebookQueryOutputs.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/blocks/NotebookHostingItem.h"
#include "ui/notebook/blocks/NotebookTextItem.h"
#include "ui/notebook/chart/ChartBlockController.h"
#include "ui/notebook/dashboards/DashboardChartItem.h"
#include "ui/notebook/dashboards/DashboardQueryItem.h"
#include "ui/notebook/dashboards/DashboardSingleValueItem.h"
#include "ui/notebook/dashboards/DashboardTextItem.h"
#include "ui/notebook/query/QueryBlockController.h"
#include "ui/notebook/singlevalue/SingleValueBlockController.h"
#include "ui/notebook/singlevalue/SingleValueConfigPopover.h"
#include "ui/notebook/text/TextBlockController.h"

#include <QPointer>

#include <functional>

namespace {

// A dashboard card's run button: the view model's run goes on by itself and shows its outcome.
template <typename ViewModel>
std::function<void()> runAction(ViewModel *viewModel, QCoro::Task<> (ViewModel::*run)())
{
    // The button may outlive the view model, so the lambda holds a guarded pointer and a press
    // after the model is gone does nothing.
    return [viewModel = QPointer<ViewModel>(viewModel), run] {
        if (viewModel) {
            // A QCoro task starts when called and goes on after its Task object is destroyed, so
            // letting it go out of scope here does not stop the run.
            QCoro::Task<> running = (viewModel.data()->*run)();
        }
    };
}

// The chart, query and single-value cards show their controller's view.
void hostController(NotebookBaseItem *item, NotebookBlock *block, NotebookBlockController *controller)
{
    // An item that is not a hosting item is left as it is.
    if (auto *hosting = qobject_cast<NotebookHostingItem *>(item))
        hosting->configure(block, controller);
}

// Shared by the chart, single-value and query cards. The run method is a parameter because the
// kinds differ: a chart card runs loadChart, the other two run their model's run.
template <typename Card, typename ViewModel>
void configureReadingCard(DashboardBaseItem *card, NotebookBlock &block, ViewModel *viewModel,
                          QCoro::Task<> (ViewModel::*run)(), bool published)
{
    // The load is asked for before the card is configured, and loadIfNeeded leaves it to the view
    // model whether there is anything to read.
    viewModel->loadIfNeeded();
    // The cast is unchecked: the card must be of the type that the same row's makeCard returns.
    static_cast<Card *>(card)->configure(block, viewModel, published);
    // Set anew on each configuring, so a card given another block runs that block's view model.
    card->onRun = runAction(viewModel, run);
}

const NotebookBlockKindRow chartRow{
    .kind = NotebookBlockKind::chart,
    .makeItem = [](QWidget *canvas) -> NotebookBaseItem * { return new NotebookChartItem(canvas); },
    .makeController = [](const std::shared_ptr<NotebookBlock> &block, NotebookTabModels &models, QWidget *) -> NotebookBlockController * {
        // The view model comes from the tab's block models, the same source configureCard asks,
        // rather than being made here. The surroundings give the chart editor the notifications
        // and the outputs of the notebook's query blocks.
        return new ChartBlockController(models.blockModels().chartViewModel(block),
                                        ChartEditorSurroundings{models.document().environment().notifications,
                                                                notebookQueryOutputs(&models.blockModels())});
    },
    .configureItem = hostController,
    .makeCard = [](NotificationCenter &notifications, QWidget *grid) -> DashboardBaseItem * {
        return new DashboardChartItem(notifications, grid);
    },
    .configureCard = [](DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block, NotebookBlockModels &blockModels,
       bool published) {
        configureReadingCard<DashboardChartItem>(card, *block, blockModels.chartViewModel(block),
                                                 &ChartBlockViewModel::loadChart, published);
    },
};

const NotebookBlockKindRow textRow{
    .kind = NotebookBlockKind::text,
    .makeItem = [](QWidget *canvas) -> NotebookBaseItem * { return new NotebookTextItem(canvas); },
    .makeController = [](const std::shared_ptr<NotebookBlock> &block, NotebookTabModels &models, QWidget *canvas) -> NotebookBlockController * {
        // Unlike the other three kinds, the text controller is given the canvas.
        auto *text = new TextBlockController(block, &models.document(), canvas);
        // An explicit hide matters in Qt: a child that was never hidden would appear by itself
        // when its parent is next shown.
        text->hide();
        return text;
    },
    .configureItem = [](NotebookBaseItem *item, NotebookBlock *block, NotebookBlockController *controller) {
        // Text has its own item type and so cannot use hostController. If the controller is not a
        // text controller, the cast passes null on to the item.
        if (auto *text = qobject_cast<NotebookTextItem *>(item))
            text->configure(block, qobject_cast<TextBlockController *>(controller));
    },
    .makeCard = [](NotificationCenter &notifications, QWidget *grid) -> DashboardBaseItem * {
        return new DashboardTextItem(notifications, grid);
    },
    .configureCard = [](DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block, NotebookBlockModels &, bool published) {
        // Text reads no data, so there is no view model, no load and no run action; the block
        // itself is enough.
        static_cast<DashboardTextItem *>(card)->configure(*block, published);
    },
};

// The only row that sets makeConfigPopover; the others leave it at its default, so callers must
// check it before calling.
const NotebookBlockKindRow singleValueRow{
    .kind = NotebookBlockKind::singleValue,
    .makeItem = [](QWidget *canvas) -> NotebookBaseItem * { return new NotebookSingleValueItem(canvas); },
    .makeController = [](const std::shared_ptr<NotebookBlock> &block, NotebookTabModels &models, QWidget *) -> NotebookBlockController * {
        return new SingleValueBlockController(block, &models.blockModels(), models.document().environment());
    },
    .configureItem = hostController,
    .makeCard = [](NotificationCenter &notifications, QWidget *grid) -> DashboardBaseItem * {
        return new DashboardSingleValueItem(notifications, grid);
    },
    .configureCard = [](DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block, NotebookBlockModels &blockModels,
       bool published) {
        // The run button uses the model's run, while the first load goes through loadIfNeeded.
        configureReadingCard<DashboardSingleValueItem>(card, *block, blockModels.singleValueViewModel(block),
                                                       &SingleValueBlockViewModel::run, published);
    },
    .makeConfigPopover = [](NotebookBlockController *controller, NotebookTabModels &models, QWidget *parent) -> PopupPanel * {
        auto *singleValue = qobject_cast<SingleValueBlockController *>(controller);
        // No controller, or one of another kind, gives no popover, so the caller must expect null.
        if (!singleValue)
            return nullptr;
        return new SingleValueConfigPopover(singleValue->viewModel(), models.document().connections(),
                                            &models.blockModels(), parent);
    },
};

const NotebookBlockKindRow queryRow{
    .kind = NotebookBlockKind::query,
    .makeItem = [](QWidget *canvas) -> NotebookBaseItem * { return new NotebookQueryItem(canvas); },
    .makeController = [](const std::shared_ptr<NotebookBlock> &block, NotebookTabModels &models, QWidget *) -> NotebookBlockController * {
        // The controller gets the block along with the document and block models, where the
        // chart's gets a finished view model.
        return new QueryBlockController(block, &models.document(), &models.blockModels(), models.document().environment());
    },
    .configureItem = hostController,
    .makeCard = [](NotificationCenter &notifications, QWidget *grid) -> DashboardBaseItem * {
        return new DashboardQueryItem(notifications, grid);
    },
    .configureCard = [](DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block, NotebookBlockModels &blockModels,
       bool published) {
        configureReadingCard<DashboardQueryItem>(card, *block, blockModels.queryViewModel(block),
                                                 &QueryBlockViewModel::run, published);
    },
};

} // namespace

// The rows are constants that live as long as the program, so the reference stays valid.
const NotebookBlockKindRow &notebookBlockKindRow(NotebookBlockKind kind)
{
    switch (kind) {
    case NotebookBlockKind::chart: return chartRow;
    case NotebookBlockKind::text: return textRow;
    case NotebookBlockKind::singleValue: return singleValueRow;
    case NotebookBlockKind::query: return queryRow;
    }
    // A value outside the four kinds gets the text row, matching the fallback of
    // notebookBlockKindFacts. The switch has no default label, so a compiler that warns about
    // unhandled enumerators can point here when a kind is added.
    return textRow;
}
