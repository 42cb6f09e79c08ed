/*
 * Saves a notebook with one text block, opens it in a window, and checks that the tab's models
 * hold the stored title and block.
 */
#include "support/ShellTestFixture.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/NotebookViewController.h"

namespace {

using NotebookTab = ShellTest;

TEST_F(NotebookTab, OpensWithItsNotebookLoaded)
{
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    // The title changes only in memory until the save on the next line, and the block then refers
    // to the notebook by its id.
    notebook->setTitle(QStringLiteral("Quarterly review"));
    NotebookStore(*app.store).save(*notebook);
    NotebookStore(*app.store).save(NotebookBlock(notebook->id(), NotebookBlockKind::text, 0));

    WindowController::showOrOpenWindow(environment, interface, TabType::notebook(notebook->id()));
    ASSERT_EQ(windowsOf(TabType::notebook(notebook->id())).size(), 1);
    auto *tab = windowsOf(TabType::notebook(notebook->id())).first()->findChild<NotebookViewController *>();
    ASSERT_NE(tab, nullptr);
    NotebookTabModels *data = tab->models();
    // Nothing waits here: the document must be loaded by the time showOrOpenWindow returns.
    ASSERT_TRUE(data->document().isLoaded());
    EXPECT_EQ(data->document().title(), QStringLiteral("Quarterly review"));
    EXPECT_EQ(data->document().blocks().size(), 1);
}

} // namespace
