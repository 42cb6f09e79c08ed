#pragma once

#include "ui/kit/SourceDropdownButton.h"

#include <functional>
#include <memory>
#include <optional>

class Connection;
class Spinner;

// The large source control of the chart editor's empty face: "Choose a data source" with a
// chevron in a bordered box, 32 high. It opens the list of saved connections and query outputs
// above it (the list opens while the editor connects too); while the editor connects a spinner
// stands in for the chevron, and once a source is chosen it shows the source's title and kind.
class ConnectionPickerDropdown : public SourceDropdownButton {
    Q_OBJECT
public:
    static constexpr int controlHeight = 32;
    static inline const QString placeholderText = QStringLiteral("Choose a data source");

    ConnectionPickerDropdown(QList<std::shared_ptr<Connection>> connections,
                             SourceDropdownButton::QueryOutputsProvider queryDataSourcesProvider,
                             std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                             std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                             QWidget *parent = nullptr);

    // A title or icon left out keeps the one shown.
    void update(bool isLoading, const std::optional<QString> &title, const std::optional<QString> &iconName);
    using QWidget::update;

    bool isLoading() const { return m_isLoading; }
    bool showsPlaceholder() const override { return !m_hasTitle; }

    QSize sizeHint() const override { return {260, controlHeight}; }

protected:
    void paintTrailing(QPainter &painter, const QRect &frame, bool dark) override;

private:
    bool m_hasTitle = false;
    bool m_isLoading = false;
    Spinner *m_spinner;
};
