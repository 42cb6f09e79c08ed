/*
 * The default run ends at once, having done nothing.
 */
#include "ui/notebook/NotebookBlockController.h"

QCoro::Task<void> NotebookBlockController::run()
{
    co_return;
}
