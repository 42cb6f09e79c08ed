#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

// The controller of one of the notebook's blocks, whatever its kind. The block list makes it when
// the block's card first comes near the view, loads and runs the block through it, and lets its
// session go when the block leaves the notebook.
class NotebookBlockController : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The block's first load, once its card comes near the view; a block that reads nothing has none.
    virtual void loadIfNeeded() { }
    // Runs the block, as its card's run button asks; it ends when the run does.
    virtual QCoro::Task<void> run();
    // The block left the notebook: its view model lets its session go; what it stored stays.
    virtual void releaseSession() { }
};
