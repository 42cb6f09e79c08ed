// A notebook of 1,000 text blocks over a store on disk: 200 block operations in turn (insert a
// block at the top, move the top block to the middle, delete that block), each timed with the
// save it ends with. Target: a block operation, save included, < 30 ms.

#include "Spread.h"

#include "support/TestApplicationEnvironment.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "services/NotebookDataController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int blockCount = 1000;
constexpr int operationCount = 200;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TestApplicationEnvironment app;
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    app.store->transaction([&] {
        NotebookStore records(*app.store);
        for (int i = 0; i < blockCount; ++i) {
            NotebookBlock block(notebook->id(), NotebookBlockKind::text, i);
            block.setDashboardSortOrder(i);
            block.setTextContent(QStringLiteral("Paragraph %1 of the quarterly review.").arg(i));
            records.save(block);
        }
    });

    NotebookDataController controller(notebook->id(), app.environment);
    controller.load();
    if (controller.blocks().size() != blockCount) {
        std::printf("notebook_typing: the notebook opened with %lld blocks, not %d\nFAIL\n",
                    static_cast<long long>(controller.blocks().size()), blockCount);
        return 1;
    }

    std::vector<double> times[3];
    QElapsedTimer timer;
    for (int i = 0; i < operationCount; ++i) {
        const qsizetype middle = controller.blocks().size() / 2;
        timer.start();
        switch (i % 3) {
        case 0:
            controller.insertBlock(NotebookBlockKind::text, 0, QStringLiteral("manual"));
            break;
        case 1:
            controller.moveBlock(0, middle);
            break;
        default:
            controller.deleteBlock(controller.blocks().at(middle - 1));
            break;
        }
        times[i % 3].push_back(double(timer.nsecsElapsed()) / 1e6);
        if (controller.saveFailure()) {
            std::printf("notebook_typing: a save failed: %s\nFAIL\n", qPrintable(*controller.saveFailure()));
            return 1;
        }
    }

    std::vector<double> all;
    for (const std::vector<double> &kind : times)
        all.insert(all.end(), kind.begin(), kind.end());
    const Spread spread = spreadOf(all);
    const char *names[] = {"insert at 0", "move to the middle", "delete"};
    std::printf("notebook_typing: %d blocks, store on disk, %d block operations, each with its save\n", blockCount,
                operationCount);
    for (int kind = 0; kind < 3; ++kind) {
        const Spread s = spreadOf(times[kind]);
        std::printf("  %-18s median %.2f, p99 %.2f, min %.2f, max %.2f ms\n", names[kind], s.median, s.p99, s.min, s.max);
    }
    std::printf("block operation: median %.2f, p99 %.2f, min %.2f, max %.2f ms; target < 30 ms\n", spread.median,
                spread.p99, spread.min, spread.max);
    const bool pass = spread.max < 30;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
