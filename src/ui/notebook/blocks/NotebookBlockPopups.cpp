/*
 * Opens a block's menu and its configuration popover, and keeps the card's action bar and the
 * matching button highlighted while either is up. Each popup has a slot holding its panel and
 * card; opening one closes the slot's previous panel, fills the slot and installs a close handler
 * that releases the card. Menu commands close the menu before they act on the document, and they
 * look up positions when picked.
 */
#include "ui/notebook/blocks/NotebookBlockPopups.h"

#include "model/notebook/NotebookBlock.h"
#include "platform/Guard.h"
#include "ui/kit/PopupPanel.h"
#include "ui/notebook/NotebookBlockKinds.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/blocks/BlockMenuPopover.h"
#include "ui/notebook/blocks/NotebookBaseItem.h"
#include "ui/notebook/blocks/PopoverPlacement.h"

#include <algorithm>

NotebookBlockPopups::NotebookBlockPopups(Surroundings surroundings, QObject *parent)
    : QObject(parent), m_surroundings(std::move(surroundings))
{
}

// The panels are created for the surroundings' owner and may outlive this object, so their
// handlers are removed here.
NotebookBlockPopups::~NotebookBlockPopups()
{
    for (const HeldPopup *held : {&m_blockMenu, &m_configPopover})
        if (held->panel)
            held->panel->onClosed = nullptr;
}

// The block must not be null. Whether it can move up or down is settled as the menu opens, from
// its position at that moment.
void NotebookBlockPopups::showBlockMenu(const std::shared_ptr<NotebookBlock> &block, QWidget *anchor)
{
    NotebookDocument &document = m_surroundings.models->document();
    const auto blocks = document.blocks();
    const int found = static_cast<int>(blocks.indexOf(block));
    const int index = found < 0 ? 0 : found;
    const int count = static_cast<int>(blocks.size());
    QPointer<NotebookBlockPopups> self(this);
    // The commands run later, so they hold the document weakly and do nothing once it is gone.
    QPointer<NotebookDocument> held(&document);
    const NotebookBlockKind kind = block->blockType();
    // The list may shrink while the menu is open: a position past its end appends instead.
    const auto insertAt = [held](NotebookBlockKind kind, int position) {
        if (!held)
            return;
        // A position equal to the size still inserts, at the end. In a list of 3 from which the
        // block has vanished, placeNow gives 3: adding above inserts at 3, while adding below asks
        // for 4 and appends.
        if (position > held->blocks().size())
            held->addBlock(kind, NotebookDocument::manualSource);
        else
            held->insertBlock(kind, position, NotebookDocument::manualSource);
    };
    // Wraps an action so that the menu closes first. The action runs even if this object no longer
    // exists, so it must check what it uses.
    const auto dismissed = [self](auto action) {
        return [self, action] {
            if (self)
                self->dismissBlockMenu();
            action();
        };
    };
    BlockMenuPopover::Commands commands;
    commands.canMoveUp = index != 0;
    commands.canMoveDown = index != count - 1;
    // Found again by id when picked: blocks may have moved, come or gone meanwhile. A block gone by
    // then leaves the end of the list.
    const auto placeNow = [held, id = block->id()] {
        const NotebookDocument::Blocks blocks = held ? held->blocks() : NotebookDocument::Blocks{};
        const auto found = std::find_if(blocks.cbegin(), blocks.cend(), [&id](const auto &each) { return each->id() == id; });
        return static_cast<int>(found - blocks.cbegin());
    };
    // Adding above makes a text block, while adding below repeats this block's kind.
    commands.onAddAbove = dismissed([insertAt, placeNow] { insertAt(NotebookBlockKind::text, placeNow()); });
    commands.onAddBelow = dismissed([insertAt, placeNow, kind] { insertAt(kind, placeNow() + 1); });
    // The document's operations on this block, run once the menu has closed.
    const auto onBlock = [dismissed, held, block](void (NotebookDocument::*operation)(const std::shared_ptr<NotebookBlock> &)) {
        // The captured shared pointer keeps the block alive for as long as the menu holds its
        // commands.
        return dismissed([held, block, operation] {
            if (held)
                (held.data()->*operation)(block);
        });
    };
    commands.onMoveUp = onBlock(&NotebookDocument::moveBlockUp);
    commands.onMoveDown = onBlock(&NotebookDocument::moveBlockDown);
    commands.onDuplicate = onBlock(&NotebookDocument::duplicateBlock);
    commands.isHiddenInDashboard = block->isHiddenInDashboard();
    commands.onToggleDashboardVisibility = onBlock(&NotebookDocument::toggleDashboardVisibility);
    commands.onDelete = onBlock(&NotebookDocument::deleteBlock);

    // A menu replaced before it closed gives its card back first.
    dismissBlockMenu();
    auto *menu = new BlockMenuPopover(std::move(commands), m_surroundings.owner);
    holdCardWhileOpen(&NotebookBlockPopups::m_blockMenu, menu, m_surroundings.cardOf(block->id()),
                      &NotebookBaseItem::isMenuForceHovered);
    menu->popUp(anchor);
}

// Null when no menu is open.
BlockMenuPopover *NotebookBlockPopups::blockMenu() const
{
    return qobject_cast<BlockMenuPopover *>(m_blockMenu.panel.data());
}

void NotebookBlockPopups::dismissBlockMenu()
{
    if (m_blockMenu.panel)
        m_blockMenu.panel->close();
}

// Kinds whose row has no makeConfigPopover open nothing, and that check comes before the current
// popover is closed.
void NotebookBlockPopups::showConfigPopover(QWidget *anchor, NotebookBaseItem *card,
                                            const std::shared_ptr<NotebookBlock> &block)
{
    TAVO_GUARD(card && block, return);
    const NotebookBlockKindRow &row = notebookBlockKindRow(block->blockType());
    TAVO_GUARD(row.makeConfigPopover, return);
    // A popover replaced before it closed gives its card back first.
    if (m_configPopover.panel)
        m_configPopover.panel->close();
    auto *panel = row.makeConfigPopover(m_surroundings.controllerOf(block), *m_surroundings.models, m_surroundings.owner);
    TAVO_GUARD(panel, return);
    holdCardWhileOpen(&NotebookBlockPopups::m_configPopover, panel, card, &NotebookBaseItem::isConfigForceHovered);
    PopoverPlacement::popUpBeside(panel, anchor, PopupPanel::shadowMargin);
}

PopupPanel *NotebookBlockPopups::configPopover() const { return m_configPopover.panel; }

// The member pointers choose the slot and the card's hover flag, so the menu and the popover share
// one routine. A null card is allowed: the panel is still tracked, with nothing to highlight.
void NotebookBlockPopups::holdCardWhileOpen(HeldPopup NotebookBlockPopups::*slot, PopupPanel *panel,
                                            NotebookBaseItem *card, bool NotebookBaseItem::*forcedHover)
{
    // The flags are written first because applyForcedHoverState reads them.
    const auto force = [forcedHover](NotebookBaseItem *item, bool on) {
        item->*forcedHover = on;
        item->forceActionBarVisible = on;
        item->applyForcedHoverState();
    };
    if (card)
        force(card, true);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    this->*slot = HeldPopup{panel, card};
    QPointer<NotebookBlockPopups> self(this);
    QPointer<PopupPanel> opened(panel);
    panel->onClosed = [self, opened, slot, force] {
        // Acts only if the slot still holds this panel, so a late close cannot empty a slot that a
        // newer panel has taken. This is why the old panel must be closed before the slot is
        // refilled: otherwise its card would stay highlighted.
        if (!self || (self.data()->*slot).panel != opened)
            return;
        // The card may have been destroyed while the panel was open, in which case only the slot
        // is cleared.
        if (NotebookBaseItem *item = (self.data()->*slot).card)
            force(item, false);
        self.data()->*slot = HeldPopup{};
    };
}
