#pragma once

#include "ui/kit/SourceDropdownButton.h"

class NotebookBlockModels;

// The notebook's query outputs as a source list offers them, read each time the list opens;
// nothing once the notebook is gone.
SourceDropdownButton::QueryOutputsProvider notebookQueryOutputs(NotebookBlockModels *blockModels);
