/*
 * Lays out the agent header's buttons and turns their clicks into calls on the owner's callbacks.
 * Each action looks its callback up when clicked, so the owner may assign it after construction.
 * onNewChat, onCompose and onClose are called unchecked and must hold a callable; the mode button
 * instead builds a menu, and only when modeMenuProvider is set.
 */
#include "ui/agent/AgentHeaderView.h"

#include "ui/agent/AgentHeaderButtons.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>

AgentHeaderView::AgentHeaderView(QWidget *parent)
    : QWidget(parent), m_newChatButton(new AgentHeaderTextButton(QStringLiteral("New AI Chat"), this)),
      m_modeButton(new AgentHeaderDropdownIconButton(QStringLiteral("sidebar.right"), this)),
      m_composeButton(new AgentHeaderIconButton(QStringLiteral("square.and.pencil"), -1, tr("New Chat"), this)),
      m_closeButton(new AgentHeaderIconButton(QStringLiteral("xmark"), 0, tr("Close"), this)),
      m_layout(new QHBoxLayout(this))
{
    m_modeButton->hide();
    runMenu = [](QMenu &menu, const QPoint &at) { menu.exec(at); };
    QPointer<AgentHeaderView> self(this);
    m_newChatButton->action = [self] {
        if (self)
            self->onNewChat();
    };
    m_modeButton->action = [self] {
        if (self)
            self->showModeMenu();
    };
    m_composeButton->action = [self] {
        if (self)
            self->onCompose();
    };
    m_closeButton->action = [self] {
        if (self)
            self->onClose();
    };

    m_layout->setContentsMargins(4, 0, defaultTrailingInset, 0);
    m_layout->setSpacing(0);
    // The stretch pushes the other buttons to the right edge, while the left alignment keeps the
    // title button no wider than its size hint.
    m_layout->addWidget(m_newChatButton, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The title gives way first and never comes closer than 8 to the buttons.
    m_layout->addSpacing(8);
    auto *stack = new QHBoxLayout;
    stack->setSpacing(4);
    stack->addWidget(m_composeButton, 0, Qt::AlignVCenter);
    // While hidden it takes neither width nor spacing: the stack is 24 + 4 + 24 = 52 wide without
    // it, 92 with it.
    stack->addWidget(m_modeButton, 0, Qt::AlignVCenter);
    stack->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    m_layout->addLayout(stack);
    setFixedHeight(defaultHeight);
}

void AgentHeaderView::setTitle(const QString &title)
{
    m_newChatButton->setTitle(title);
}

void AgentHeaderView::setButtonSize(int size)
{
    m_composeButton->setButtonSize(size);
    m_closeButton->setButtonSize(size);
    m_modeButton->setButtonSize(size);
}

void AgentHeaderView::setModeIcon(const QString &symbolName)
{
    m_modeButton->setSymbolName(symbolName);
}

void AgentHeaderView::setHeaderHeight(int height)
{
    setFixedHeight(height);
}

void AgentHeaderView::setRightStackTrailingInset(int inset)
{
    QMargins margins = m_layout->contentsMargins();
    margins.setRight(inset);
    m_layout->setContentsMargins(margins);
}

void AgentHeaderView::showModeMenu()
{
    if (!modeMenuProvider)
        return;
    // Lives on the stack, so a replacement for runMenu must be done with the menu when it returns.
    QMenu menu(this);
    modeMenuProvider(menu);
    // Its top-left corner 6 below the button's bottom-left corner.
    runMenu(menu, m_modeButton->mapToGlobal(QPoint(0, m_modeButton->height() + 6)));
}
