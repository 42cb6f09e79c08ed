#pragma once

#include "model/notebook/NotebookKinds.h"

#include <memory>

class DashboardBaseItem;
class NotebookBaseItem;
class NotebookBlock;
class NotebookBlockController;
class NotebookBlockModels;
class NotebookTabModels;
class NotificationCenter;
class PopupPanel;
class QWidget;

// What differs between the kinds of block in the widgets that show them, one row per kind: the
// notebook's card and controller, and the dashboard's card and how it shows the block. The block
// list and the dashboard treat every block alike apart from what they ask of its row.
struct NotebookBlockKindRow {
    // The kind's name, symbols, height floor and whether it runs: notebookBlockKindFacts(kind).
    NotebookBlockKind kind;
    // The notebook's card for a block of the kind.
    NotebookBaseItem *(*makeItem)(QWidget *canvas);
    // The block's controller; one without a view of its own waits hidden on the canvas.
    NotebookBlockController *(*makeController)(const std::shared_ptr<NotebookBlock> &block, NotebookTabModels &models,
                                               QWidget *canvas);
    // Puts the block and its controller into a card the row made.
    void (*configureItem)(NotebookBaseItem *item, NotebookBlock *block, NotebookBlockController *controller);
    // The dashboard's card for a block of the kind.
    DashboardBaseItem *(*makeCard)(NotificationCenter &notifications, QWidget *grid);
    // Shows the block in a card the row made, loading it if it never loaded, and sets what the
    // card's run button does.
    void (*configureCard)(DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block,
                          NotebookBlockModels &blockModels, bool published);
    // The popup of the card's configure button; none for a kind configured in its card.
    PopupPanel *(*makeConfigPopover)(NotebookBlockController *controller, NotebookTabModels &models,
                                     QWidget *parent) = nullptr;
};

const NotebookBlockKindRow &notebookBlockKindRow(NotebookBlockKind kind);
