/*
 * Puts each edit into the block at once through textDidChange() and leaves the saving to a
 * debounced call, which destroying the controller brings forward.
 */
#include "ui/notebook/text/TextBlockController.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/NotebookDocument.h"
#include "services/notebook/DebouncedSave.h"

TextBlockController::TextBlockController(std::shared_ptr<NotebookBlock> block, NotebookDocument *document,
                                         QWidget *parent)
    : NotebookBlockController(parent), m_block(std::move(block)), m_document(document)
{
    // Both members are read when the call runs, so it saves the newest text and skips a document
    // already deleted.
    m_save = std::make_unique<DebouncedSave>([this] {
        if (m_document)
            m_document->saveBlock(m_block);
    });
}

TextBlockController::~TextBlockController()
{
    // The pending save runs while the block and the document are still known.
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
