#include "ui/notebook/NotebookQueryOutputs.h"

#include "services/NotebookDataController.h"

#include <QPointer>

SourceDropdownButton::QueryOutputsProvider notebookQueryOutputs(NotebookDataController *dataController)
{
    return [data = QPointer<NotebookDataController>(dataController)] {
        std::vector<SourceQueryOutput> outputs;
        if (data)
            for (const NotebookDataController::QueryDataSource &source : data->queryDataSources())
                outputs.push_back({source.blockId, source.outputName});
        return outputs;
    };
}
