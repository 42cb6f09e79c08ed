/*
 * Shows a borrowed controller view in the card, either during configure() or later from
 * resizeEvent() when the container first has a size. The pending flag links the two paths, and
 * prepareForReuse() clears it together with the pointer.
 */
#include "ui/notebook/blocks/NotebookHostingItem.h"

#include <QLayout>

NotebookHostingItem::NotebookHostingItem(Attach attach, QWidget *parent) : NotebookBaseItem(parent), m_attach(attach) {}

void NotebookHostingItem::configure(NotebookBlock *block, QWidget *controller)
{
    NotebookBaseItem::configure(block);
    // The parent is compared too, since another card may have taken the view meanwhile; then it
    // has to be attached again.
    if (m_hostedController == controller && controller && controller->parentWidget() == blockContainer())
        return;
    setBlockContent(nullptr);
    m_hostedController = controller;
    if (!controller) {
        m_needsHosting = false;
        return;
    }
    if (m_attach == Attach::atOnce || containerIsSized()) {
        m_needsHosting = false;
        attachHostedView();
    } else {
        m_needsHosting = true;
    }
}

void NotebookHostingItem::prepareForReuse()
{
    // A view that has already moved to another card is left alone there.
    if (m_hostedController && m_hostedController->parentWidget() == blockContainer()) {
        blockContainer()->layout()->removeWidget(m_hostedController);
        m_hostedController->setParent(nullptr);
    }
    m_hostedController = nullptr;
    m_needsHosting = false;
}

bool NotebookHostingItem::containerIsSized() const
{
    return blockContainer()->width() > 0 && blockContainer()->height() > 0;
}

void NotebookHostingItem::attachHostedView()
{
    // A view has one parent: taking it here takes it out of the card that showed it before.
    setBlockContent(m_hostedController);
    m_hostedController->show();
}

void NotebookHostingItem::resizeEvent(QResizeEvent *event)
{
    NotebookBaseItem::resizeEvent(event);
    if (m_needsHosting && m_hostedController && containerIsSized()) {
        // Cleared before attaching, so a resize that attaching sets off does not attach a second
        // time.
        m_needsHosting = false;
        attachHostedView();
    }
}
