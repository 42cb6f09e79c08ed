#pragma once

#include <QPointer>
#include <QWidget>

class SingleValueBlockViewModel;
class SingleValueDisplayView;

// The body of a single-value block in the notebook: the block's figure with an editable caption,
// shown as soon as the block has a configuration (a block configured later gets it then).
class SingleValueConfigController : public QWidget {
    Q_OBJECT
public:
    explicit SingleValueConfigController(SingleValueBlockViewModel *viewModel, QWidget *parent = nullptr);
    ~SingleValueConfigController() override;

    SingleValueDisplayView *displayView() const { return m_displayView; }

private:
    void addDisplayIfConfigured();

    QPointer<SingleValueBlockViewModel> m_viewModel;
    SingleValueDisplayView *m_displayView = nullptr;
};
