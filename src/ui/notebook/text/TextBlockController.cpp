#include "ui/notebook/text/TextBlockController.h"

#include "model/notebook/NotebookBlock.h"
#include "services/NotebookDataController.h"
#include "services/notebook/DebouncedSave.h"

TextBlockController::TextBlockController(std::shared_ptr<NotebookBlock> block, NotebookDataController *dataController,
                                         QWidget *parent)
    : QWidget(parent), m_block(std::move(block)), m_dataController(dataController)
{
    m_save = std::make_unique<DebouncedSave>([this] {
        if (m_dataController)
            m_dataController->saveBlock(m_block);
    });
}

TextBlockController::~TextBlockController()
{
    // The pending save runs while the block and the data controller are still known.
    m_save.reset();
}

void TextBlockController::textDidChange(const QString &text)
{
    m_block->setTextContent(text);
    m_save->schedule();
}

bool TextBlockController::hasPendingSave() const
{
    return m_save->isPending();
}
