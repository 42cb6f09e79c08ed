#pragma once

#include "ui/kit/PopupPanel.h"

#include <memory>

class Connection;
class NotebookBlockModels;
class SingleValueBlockViewModel;
class SingleValueConfigPopoverController;

// A single-value block's source, table, column and aggregation in a popup; the keyboard goes to
// its content.
class SingleValueConfigPopover : public PopupPanel {
    Q_OBJECT
public:
    SingleValueConfigPopover(SingleValueBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                             NotebookBlockModels *blockModels, QWidget *parent = nullptr);

    SingleValueConfigPopoverController *content() const { return m_content; }

private:
    SingleValueConfigPopoverController *m_content;
};
