#pragma once

#include "ui/kit/SourceDropdownButton.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ChartBlockViewModel;
class Connection;
class ConnectionPickerDropdown;

// The data source a chart block's configuration names, and the source controls that choose one:
// the column panel's and the header's dropdowns and the empty face's picker all offer the same
// connections and query outputs and tell the block's view model the choice.
class ChartSourceChoice {
public:
    struct Title {
        QString title;
        std::optional<QString> imageName;
        std::optional<QString> symbolName;
    };

    ChartSourceChoice(ChartBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                      SourceDropdownButton::QueryOutputsProvider queryOutputs);

    // What the source controls show, if the configuration names a source.
    std::optional<Title> title() const;
    // The configuration reads a query block's output rather than a table.
    bool isQuerySource() const;

    SourceDropdownButton *makeDropdown() const;
    ConnectionPickerDropdown *makePicker() const;

private:
    std::function<void(const std::shared_ptr<Connection> &)> connectionSelector() const;
    std::function<void(const SourceQueryOutput &)> querySourceSelector() const;

    QPointer<ChartBlockViewModel> m_viewModel;
    QList<std::shared_ptr<Connection>> m_connections;
    SourceDropdownButton::QueryOutputsProvider m_queryOutputs;
};

// Shows a source on a dropdown, or leaves the dropdown as it is when there is none.
void showSourceTitle(SourceDropdownButton *dropdown, const std::optional<ChartSourceChoice::Title> &title);
