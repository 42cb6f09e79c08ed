#pragma once

#include "model/DatabaseType.h"
#include "ui/kit/PaintedDropdown.h"
#include "ui/kit/PopupPanel.h"

#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class HoverableMenuItem;

// A query block's output offered as a data source.
struct SourceQueryOutput {
    QUuid blockId;
    QString outputName;
};

// The image asset of a database kind, as its connection rows and source buttons show it.
QString databaseTypeAssetName(DatabaseType type);

// The list a source button opens: the notebook's query outputs, then the saved connections, each
// section headed when both show. Picking a row reports it; the owner closes the list.
class SourceConnectionsPopover : public PopupPanel {
    Q_OBJECT
public:
    static constexpr int listWidth = 220;

    SourceConnectionsPopover(const QList<std::shared_ptr<Connection>> &connections,
                             const std::vector<SourceQueryOutput> &queryOutputs,
                             std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                             std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                             QWidget *parent = nullptr);

    // Opens the list for a source control at the place topLeft gives for the list's size; slot
    // holds it while it is open. A pick empties slot and closes the list, then reports to the
    // callback given for it, unless the control is gone by then.
    static void openFor(QWidget *control, QPointer<SourceConnectionsPopover> &slot,
                        const QList<std::shared_ptr<Connection>> &connections,
                        const std::vector<SourceQueryOutput> &queryOutputs,
                        std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                        std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                        const std::function<QPoint(QSize)> &topLeft);
    static void closeIn(QPointer<SourceConnectionsPopover> &slot);

    // The section headers, top to bottom.
    QStringList headers() const { return m_headers; }
    QList<HoverableMenuItem *> rows() const { return m_rows; }

private:
    QStringList m_headers;
    QList<HoverableMenuItem *> m_rows;
};

// The small button that shows a block's data source (a connection with its kind's icon, or a query
// output) and opens the list of sources below it; a second press closes it.
class SourceDropdownButton : public PaintedDropdown {
    Q_OBJECT
public:
    using QueryOutputsProvider = std::function<std::vector<SourceQueryOutput>()>;

    SourceDropdownButton(QList<std::shared_ptr<Connection>> connections, QueryOutputsProvider queryOutputsProvider,
                         std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                         std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                         QWidget *parent = nullptr);
    ~SourceDropdownButton() override;

    // Shows a source: an image asset wins over a symbol; with neither the icon goes.
    void setTitle(const QString &title, const std::optional<QString> &imageAssetName,
                  const std::optional<QString> &symbolName);
    QString title() const { return m_title; }
    QString shownText() const override { return m_title; }
    // The icon shown, if any.
    std::optional<QString> iconName() const override { return m_iconName; }
    // The open list, or null.
    SourceConnectionsPopover *popover() const { return m_popover; }
    void togglePopover();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 24}; }

protected:
    // The same control in another look, showing the given title until a source is set.
    SourceDropdownButton(DropdownStyle style, const QString &title, QList<std::shared_ptr<Connection>> connections,
                         QueryOutputsProvider queryOutputsProvider,
                         std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                         std::function<void(const SourceQueryOutput &)> onSelectQuerySource, QWidget *parent);

    void openList() override { togglePopover(); }

private:
    void closePopover();

    QList<std::shared_ptr<Connection>> m_connections;
    QueryOutputsProvider m_queryOutputsProvider;
    std::function<void(const std::shared_ptr<Connection> &)> m_onSelect;
    std::function<void(const SourceQueryOutput &)> m_onSelectQuerySource;
    QString m_title;
    std::optional<QString> m_iconName;
    QPointer<SourceConnectionsPopover> m_popover;
};
