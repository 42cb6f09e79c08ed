/*
 * Builds a live notebook body for tests. The constructor sets the appearance, saves the given
 * blocks to a store, loads them back through the tab models and puts a blocks controller in a
 * plain window. A test then calls show() and settle() before it reads pixels or geometry, and uses
 * block() and ids() to look into the loaded document.
 */
#pragma once

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "support/TestApplicationEnvironment.h"
#include "support/ShowActive.h"
#include "support/WaitUntil.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/blocks/NotebookBlocksController.h"

#include <QApplication>
#include <QWidget>

#include <memory>

// A notebook's document body on a window of its own, over a real store holding the given blocks
// (kind and content height each, in order). Motion is reduced, so cards land at once.
struct NotebookCanvas {
    struct Block {
        NotebookBlockKind kind;
        double height = 140;
        // For a tile, true lets it share the row of the tile before it; false starts a new row.
        bool inlineFlag = false;
        QString text = {};
        QString title = {};
    };

    explicit NotebookCanvas(const std::vector<Block> &blocks, QSize size = {1000, 800}, bool dark = false)
    {
        interface.appearance = &appearance;
        interface.reduceMotion = true;
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        notebook = NotebookStore(*app.store).createNotebook();
        for (size_t i = 0; i < blocks.size(); ++i) {
            NotebookBlock block(notebook->id(), blocks[i].kind, static_cast<qint64>(i));
            block.setBlockHeight(blocks[i].height);
            block.setNotebookInline(blocks[i].inlineFlag);
            if (!blocks[i].text.isEmpty())
                block.setTextContent(blocks[i].text);
            if (!blocks[i].title.isEmpty())
                block.setTitle(blocks[i].title);
            // The blocks have to be in the store before data->load() reads the notebook further
            // down. The loop index becomes their position.
            NotebookStore(*app.store).save(block);
        }
        frame = std::make_unique<QWidget>();
        interface.attach(frame.get());
        WindowReader::markAsWindow(frame.get());
        frame->resize(size);
        // The notebook's card is what the body sits on.
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, NotebookColors::cardBackground(dark));
        frame->setPalette(palette);
        data = std::make_unique<NotebookTabModels>(notebook->id(), app.environment);
        data->load();
        canvas = new NotebookBlocksController(data.get(), nullptr, app.notifications, frame.get());
        canvas->setGeometry(frame->rect());
    }
    ~NotebookCanvas()
    {
        // The canvas is a child of the frame and was given a pointer to data, so the frame goes
        // first. Left alone, members die in reverse order of declaration, which would free data
        // before the frame.
        frame.reset();
        data.reset();
    }

    void show() { showActive(frame.get()); }
    static void settle(int turns = 6)
    {
        // Handling one event can post another, so several passes are made.
        for (int i = 0; i < turns; ++i)
            QApplication::processEvents();
    }
    std::shared_ptr<NotebookBlock> block(int index) const { return data->document().blocks().at(index); }
    std::vector<QUuid> ids() const
    {
        std::vector<QUuid> result;
        for (const auto &block : data->document().blocks())
            result.push_back(block->id());
        return result;
    }

    // Declared first and so destroyed last: the members below are built on its store,
    // notifications and environment.
    TestApplicationEnvironment app;
    AppearanceService appearance{AppearanceService::Scope::environment, app.notifications};
    InterfaceEnvironment interface;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<NotebookTabModels> data;
    NotebookBlocksController *canvas = nullptr;
};
