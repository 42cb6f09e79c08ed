#pragma once

#include "ui/kit/SourceDropdownButton.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class Spinner;

// The large source control of the chart editor's empty face: "Choose a data source" with a
// chevron in a bordered box, 32 high. A click opens the list of saved connections and query
// outputs above it (a second click closes it); while the editor connects a spinner stands in for
// the chevron, and once a source is chosen it shows the source's title and kind.
class ConnectionPickerDropdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int controlHeight = 32;
    static inline const QString placeholderText = QStringLiteral("Choose a data source");

    ConnectionPickerDropdown(QList<std::shared_ptr<Connection>> connections,
                             SourceDropdownButton::QueryOutputsProvider queryDataSourcesProvider,
                             std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                             std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                             QWidget *parent = nullptr);
    ~ConnectionPickerDropdown() override;

    // A title or icon left out keeps the one shown.
    void update(bool isLoading, const std::optional<QString> &title, const std::optional<QString> &iconName);
    using QWidget::update;

    bool isLoading() const { return m_isLoading; }
    QString title() const { return m_title; }
    bool showsPlaceholder() const { return !m_hasTitle; }
    std::optional<QString> iconName() const { return m_iconName; }
    bool isHovering() const { return m_hovering; }
    SourceConnectionsPopover *popover() const { return m_popover; }
    void togglePopover();
    // Where the title starts: after the icon once one is shown.
    int labelLeading() const { return m_iconName ? 10 + 14 + 4 : 10; }
    QColor borderColor(bool dark) const;

    QSize sizeHint() const override { return {260, controlHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void closePopover();

    QList<std::shared_ptr<Connection>> m_connections;
    SourceDropdownButton::QueryOutputsProvider m_queryDataSourcesProvider;
    std::function<void(const std::shared_ptr<Connection> &)> m_onSelect;
    std::function<void(const SourceQueryOutput &)> m_onSelectQuerySource;
    QString m_title = placeholderText;
    bool m_hasTitle = false;
    std::optional<QString> m_iconName;
    bool m_isLoading = false;
    bool m_hovering = false;
    Spinner *m_spinner;
    QPointer<SourceConnectionsPopover> m_popover;
};
