/*
 * Puts one notebook's dashboard into a hidden frame and gives tests the means to show it, drag its
 * cards and read back its arrangement. The constructor writes connections and blocks to the store
 * before the tab models load them, so the grid starts from stored data. shown() reads the grid's
 * cards and saved() rereads the store, both in the same notation, so a test can tell a change on
 * screen from one on disk. Tests that need cards call show() first, since card() finds none before
 * that.
 */
#pragma once

#include "support/SyntheticInput.h"
#include "support/TestApplicationEnvironment.h"
#include "ui/notebook/dashboards/DashboardTestSupport.h"

#include "model/notebook/NotebookStore.h"
#include "services/ConnectionStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/dashboards/DashboardBaseItem.h"
#include "ui/notebook/dashboards/DashboardGridController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"
#include "model/Connection.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

// A notebook's dashboard on a window page of its own, over a real store: the blocks are written
// first ("A:0.5 B|C", as dashboard_test::arrangement reads it), then the data controller loads
// them as a notebook tab does.
struct DashboardFixture {
    explicit DashboardFixture(const QString &layout, NotebookBlockKind kind = NotebookBlockKind::text,
                              const std::function<void(NotebookBlock &)> &prepare = {}, QSize size = {1040, 900},
                              const QList<std::shared_ptr<Connection>> &connections = {})
    {
        interface.appearance = &appearance;
        appearance.setMode(AppearanceMode::light);
        for (const std::shared_ptr<Connection> &connection : connections)
            ConnectionStore(*app.store).save(*connection);
        notebook = NotebookStore(*app.store).createNotebook();
        if (!layout.isEmpty())
            for (const std::shared_ptr<NotebookBlock> &block : dashboard_test::arrangement(layout, kind, notebook->id())) {
                // Runs before the save, so what it sets on a block reaches the store and the later
                // load.
                if (prepare)
                    prepare(*block);
                NotebookStore(*app.store).save(*block);
            }
        data = std::make_unique<NotebookTabModels>(notebook->id(), app.environment);
        data->load();
        frame = std::make_unique<QWidget>();
        interface.attach(frame.get());
        frame->resize(size);
        page = new QWidget(frame.get());
        // Marked before the grid is built inside it; freeze notifications are matched against this
        // page.
        WindowReader::markAsWindow(page);
        page->setGeometry(frame->rect());
        grid = new DashboardGridController(data.get(), nullptr, app.notifications, page);
        grid->setGeometry(page->rect());
    }

    void show()
    {
        frame->show();
        settle();
    }

    // Deferred passes and glides run out.
    static void settle(int ms = 0)
    {
        // Handling one event can post another, so a single pass could leave deferred work queued.
        for (int i = 0; i < 6; ++i)
            QApplication::processEvents();
        if (ms > 0)
            SyntheticInput::wait(ms);
    }

    // The cards' blocks in the grid's order, in the arrangement's notation.
    std::string shown() const
    {
        dashboard_test::Blocks blocks;
        // Cards are matched to document blocks by address; a card whose block has left the
        // document adds nothing to the text.
        for (DashboardBaseItem *card : grid->cards())
            for (const std::shared_ptr<NotebookBlock> &block : data->document().blocks())
                if (block.get() == card->currentBlock())
                    blocks.append(block);
        return dashboard_test::describe(blocks).toStdString();
    }

    // The dashboard as the store holds it now.
    std::string saved() const
    {
        dashboard_test::Blocks blocks = NotebookStore(*app.store).blocks(notebook->id());
        blocks.removeIf([](const auto &block) { return block->isHiddenInDashboard(); });
        // Stable, so blocks with equal sort orders keep the order the store returned.
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const auto &a, const auto &b) { return a->dashboardSortOrder() < b->dashboardSortOrder(); });
        return dashboard_test::describe(blocks).toStdString();
    }

    std::shared_ptr<NotebookBlock> block(const QString &title) const
    {
        for (const std::shared_ptr<NotebookBlock> &each : data->document().blocks())
            if (each->title() == title)
                return each;
        return nullptr;
    }

    DashboardBaseItem *card(const QString &title) const
    {
        for (DashboardBaseItem *each : grid->cards())
            if (each->currentBlock() && each->currentBlock()->title() == title)
                return each;
        return nullptr;
    }

    // A point of the grid in the widget's own coordinates.
    QPointF local(QWidget *widget, QPointF gridPoint) const
    {
        // Goes through global coordinates because a grip inside a card and the grid view do not
        // share an origin.
        return widget->mapFromGlobal(grid->gridView()->mapToGlobal(gridPoint));
    }

    // Presses a card's grip and moves through the grid points; releases at the last unless told not to.
    void drag(const QString &title, const QList<QPointF> &gridPoints, bool release = true)
    {
        // The title must belong to a shown card, and gridPoints must not be empty when releasing,
        // because last() is read.
        DashboardDragHandle *handle = card(title)->dragHandle();
        SyntheticInput::mousePress(handle, Qt::LeftButton);
        moveDrag(handle, gridPoints);
        if (release)
            SyntheticInput::mouseRelease(handle, Qt::LeftButton, {}, local(handle, gridPoints.last()).toPoint());
    }
    void moveDrag(QWidget *handle, const QList<QPointF> &gridPoints)
    {
        // Converted at each step rather than up front, since the handle may have moved with its
        // card since the last one.
        for (const QPointF &point : gridPoints)
            SyntheticInput::mouseDrag(handle, local(handle, point));
    }

    TestApplicationEnvironment app;
    AppearanceService appearance{AppearanceService::Scope::environment, app.notifications};
    InterfaceEnvironment interface;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<NotebookTabModels> data;
    // Declared after data, so it is destroyed first and takes the page and grid with it while the
    // models still exist.
    std::unique_ptr<QWidget> frame;
    // Owned by frame through Qt parenting, as grid is by page.
    QWidget *page = nullptr;
    DashboardGridController *grid = nullptr;
};
