/*
 * Wraps a single-value block's configuration controls in a popup panel, with a fixed content width
 * and the keyboard focus passed to the content.
 */
#include "ui/notebook/singlevalue/SingleValueConfigPopover.h"

#include "ui/notebook/singlevalue/SingleValueConfigPopoverController.h"

#include <QVBoxLayout>

SingleValueConfigPopover::SingleValueConfigPopover(SingleValueBlockViewModel *viewModel,
                                                   QList<std::shared_ptr<Connection>> connections,
                                                   NotebookBlockModels *blockModels, QWidget *parent)
    : PopupPanel(parent)
{
    setAccessibleName(tr("Configure Single Value"));
    auto *column = new QVBoxLayout(this);
    // Keeps a band of shadowMargin free on each side, so the layout asks for popoverWidth plus
    // twice that margin.
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    m_content = new SingleValueConfigPopoverController(viewModel, std::move(connections), blockModels, this);
    m_content->setFixedWidth(SingleValueConfigPopoverController::popoverWidth);
    column->addWidget(m_content);
    setFocusProxy(m_content);
}
