#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>

class BlockMenuPopover;
class NotebookBaseItem;
class NotebookBlock;
class NotebookBlockController;
class NotebookTabModels;
class PopupPanel;
class QWidget;

// The pop-ups a card's bar opens: the block menu and a block's configure popover. While one is
// open its card keeps its bar up; it gives the bar back when it closes, however it closes. A newer
// pop-up of the same kind closes the one open first.
class NotebookBlockPopups : public QObject {
    Q_OBJECT
public:
    struct Surroundings {
        NotebookTabModels *models;
        // What the pop-ups open over.
        QWidget *owner;
        std::function<NotebookBaseItem *(const QUuid &blockId)> cardOf;
        std::function<NotebookBlockController *(const std::shared_ptr<NotebookBlock> &block)> controllerOf;
    };

    explicit NotebookBlockPopups(Surroundings surroundings, QObject *parent = nullptr);
    ~NotebookBlockPopups() override;

    void showBlockMenu(const std::shared_ptr<NotebookBlock> &block, QWidget *anchor);
    void dismissBlockMenu();
    BlockMenuPopover *blockMenu() const;
    // The block's configure popup (a single value's source, table, column and aggregation) beside the anchor.
    void showConfigPopover(QWidget *anchor, NotebookBaseItem *card, const std::shared_ptr<NotebookBlock> &block);
    PopupPanel *configPopover() const;

private:
    // An open pop-up and the card it keeps forced visible.
    struct HeldPopup {
        QPointer<PopupPanel> panel;
        QPointer<NotebookBaseItem> card;
    };
    // Keeps the card's bar up while the pop-up in the slot is open; a newer pop-up in the slot takes over.
    void holdCardWhileOpen(HeldPopup NotebookBlockPopups::*slot, PopupPanel *panel, NotebookBaseItem *card,
                           bool NotebookBaseItem::*forcedHover);

    Surroundings m_surroundings;
    HeldPopup m_blockMenu;
    HeldPopup m_configPopover;
};
