#pragma once

#include "ui/notebook/NotebookBlockController.h"

#include <QPointer>

#include <memory>

class DebouncedSave;
class NotebookBlock;
class NotebookDocument;

// The controller of a text block: it writes each edit's markdown into the block at once and
// saves the block half a second after a burst of edits ends. A save still waiting is done at
// once when the controller goes (its tab closing with it) or the application quits. Its view
// draws nothing; the canvas's text item edits the text.
class TextBlockController : public NotebookBlockController {
    Q_OBJECT
public:
    TextBlockController(std::shared_ptr<NotebookBlock> block, NotebookDocument *document, QWidget *parent = nullptr);
    ~TextBlockController() override;

    const std::shared_ptr<NotebookBlock> &block() const { return m_block; }
    // The whole text after a user edit.
    void textDidChange(const QString &text);
    bool hasPendingSave() const;

private:
    std::shared_ptr<NotebookBlock> m_block;
    QPointer<NotebookDocument> m_document;
    std::unique_ptr<DebouncedSave> m_save;
};
