/*
 * Wraps the block models in a callable that gives a block id and output name for each query data
 * source, in the models' own order.
 */
#include "ui/notebook/NotebookQueryOutputs.h"

#include "services/notebook/NotebookBlockModels.h"

#include <QPointer>

SourceDropdownButton::QueryOutputsProvider notebookQueryOutputs(NotebookBlockModels *blockModels)
{
    // The callable may outlive the models, so it holds a weak pointer and returns an empty list
    // after they are destroyed.
    return [models = QPointer<NotebookBlockModels>(blockModels)] {
        std::vector<SourceQueryOutput> outputs;
        if (models)
            for (const NotebookBlockModels::QueryDataSource &source : models->queryDataSources())
                outputs.push_back({source.blockId, source.outputName});
        return outputs;
    };
}
