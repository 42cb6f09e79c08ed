#pragma once

#include "model/notebook/AggregationFunction.h"

#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class BlockActionButton;
class Connection;
class NotebookBlockModels;
class QVBoxLayout;
class SingleValueBlockViewModel;
class SourceDropdownButton;
class StyledDropdown;

// The content of a single-value block's configuration popover: the data source, then the
// environment and schema when the source has them, the table, the column and the aggregation.
// Every choice goes to the view model; the content is rebuilt once for each burst of changes.
class SingleValueConfigPopoverController : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 260;

    SingleValueConfigPopoverController(SingleValueBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                                       NotebookBlockModels *blockModels, QWidget *parent = nullptr);
    ~SingleValueConfigPopoverController() override;

    // The aggregations offered for a column of this data type; every one without a known type.
    static QList<AggregationFunction> offeredAggregations(const std::optional<QString> &dataType);

    void rebuild();
    int rebuildCount() const { return m_rebuildCount; }
    // The section headers, top to bottom.
    QStringList headers() const;
    SourceDropdownButton *sourceButton() const { return m_sourceButton; }
    BlockActionButton *resetButton() const { return m_resetButton; }
    // The dropdown under the header, or null.
    StyledDropdown *dropdown(const QString &header) const;
    bool isSpinnerShown() const { return m_spinnerShown; }

private:
    void scheduleRebuild();
    QWidget *addSection(const QString &header, QWidget *control);
    StyledDropdown *addDropdown(const QString &header, const QString &placeholder, const QStringList &items,
                                const std::optional<QString> &selection, std::function<void(const QString &)> onSelect);
    QWidget *makeSourceRow();
    void chooseAggregation(const QString &title);

    QPointer<SingleValueBlockViewModel> m_viewModel;
    QList<std::shared_ptr<Connection>> m_connections;
    QPointer<NotebookBlockModels> m_blockModels;
    QVBoxLayout *m_stack;
    QList<QPair<QString, QWidget *>> m_sections;
    SourceDropdownButton *m_sourceButton = nullptr;
    BlockActionButton *m_resetButton = nullptr;
    bool m_spinnerShown = false;
    CoalescedCall m_rebuild{[this] { rebuild(); }};
    int m_rebuildCount = 0;
};
