// The notebook's document and block models are services; the tab's presentation state belongs to
// the interface. This program links the services library alone, so it would not build if they
// needed Qt Widgets or the interface.
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"

#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#if __has_include(<QWidget>)
#error "the services and their tests build without Qt Widgets"
#endif

namespace {

// What a notebook tab shows and how: none of it is a signal of the notebook's services.
TEST(NotebookLayers, TheTabsPresentationStateIsNoPartOfTheNotebooksServices)
{
    const char *presentation[] = {
        "viewModeChanged()",           "isRightSidebarVisibleChanged()", "pendingAgentMessageChanged()",
        "pendingAgentConnectionsChanged()", "isScrolledChanged()",      "isPublishPreviewingChanged()",
        "isViewingPublishedChanged()", "isRefreshingChanged()",          "isAgentStreamingChanged()",
    };
    for (const QMetaObject *meta : {&NotebookDocument::staticMetaObject, &NotebookBlockModels::staticMetaObject}) {
        SCOPED_TRACE(meta->className());
        for (const char *signal : presentation)
            EXPECT_EQ(meta->indexOfSignal(signal), -1) << signal;
        EXPECT_GE(meta->indexOfSignal(meta == &NotebookDocument::staticMetaObject ? "blocksChanged()" : "refreshEnded()"), 0)
            << "the check reads the class's own signals";
    }
}

// A notebook opens, changes and refreshes with its services alone.
TEST(NotebookLayers, ANotebookRunsOnItsDocumentAndBlockModelsAlone)
{
    TestApplicationEnvironment app;
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    NotebookDocument document(notebook->id(), app.environment);
    NotebookBlockModels blockModels(document);
    document.load();
    document.addBlock(NotebookBlockKind::text, QStringLiteral("manual"));
    bool ended = false;
    QObject::connect(&blockModels, &NotebookBlockModels::refreshEnded, [&ended] { ended = true; });
    blockModels.refreshAll();
    ASSERT_TRUE(waitUntil([&ended] { return ended; }));
    EXPECT_TRUE(document.lastRefreshedAt());
    EXPECT_EQ(NotebookStore(*app.store).blocks(notebook->id()).size(), 1);
}

} // namespace
