#pragma once

#include "model/DatabaseType.h"
#include "ui/kit/PopupPanel.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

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
// output) and opens the list of sources on a click, Space or Return; a second click closes it. A
// screen reader reads it as a combo box named by its label and the source it shows.
class SourceDropdownButton : public QWidget {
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
    // What the button picks ("Connection"), spoken before the source it shows.
    void setLabel(const QString &label);
    // The icon shown, if any.
    std::optional<QString> iconName() const { return m_iconName; }
    bool isHovering() const { return m_hovering; }
    // The open list, or null.
    SourceConnectionsPopover *popover() const { return m_popover; }
    void togglePopover();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void closePopover();
    QFont labelFont() const;
    void nameForScreenReader();

    QList<std::shared_ptr<Connection>> m_connections;
    QueryOutputsProvider m_queryOutputsProvider;
    std::function<void(const std::shared_ptr<Connection> &)> m_onSelect;
    std::function<void(const SourceQueryOutput &)> m_onSelectQuerySource;
    QString m_title;
    QString m_label;
    std::optional<QString> m_iconName;
    bool m_hovering = false;
    QPointer<SourceConnectionsPopover> m_popover;
};
