#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QString>

// What a kind of block is, apart from the widgets that show it (those are its row in
// NotebookBlockKinds): its name, symbols, height floor and whether it runs. Kept free of widgets so
// the layouts, which read the height floors, can be built and tested alone.
struct NotebookBlockKindFacts {
    NotebookBlockKind kind;
    // What a block of the kind is called without a title ("Chart"); it names the kind on the
    // insert bar too.
    const char *title;
    // The symbol of the insert bar's button and of a dragged block's snapshot.
    const char *addSymbol;
    const char *dragSymbol;
    // The floor of a block's content height, on the notebook and on the dashboard alike.
    double minimumContentHeight;
    // Whether a card's run button runs the block.
    bool runs;

    QString titleText() const;
    // "Untitled Chart" and so on.
    QString untitledTitle() const;
};

const NotebookBlockKindFacts &notebookBlockKindFacts(NotebookBlockKind kind);
