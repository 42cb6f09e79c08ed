/*
 * Wraps the given content in a padded, scrolling pane inside a popup window of fixed size.
 */
#include "ui/editor/InfoPopover.h"

#include <QScrollArea>
#include <QVBoxLayout>

InfoPopover::InfoPopover(QWidget *content, int width, QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("InfoPopover"));
    // Closing deletes the object, so it must be created with new, and a plain pointer to it must
    // not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *padded = new QWidget;
    auto *inner = new QVBoxLayout(padded);
    inner->setContentsMargins(12, 12, 12, 12);
    if (content)
        inner->addWidget(content);
    // The stretch keeps short content at the top.
    inner->addStretch(1);
    scroll->setWidget(padded);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setFixedSize(width, qRound(width * 1.1));
}

void InfoPopover::showBelow(const QRect &globalRect)
{
    // QRect::bottom() is the last row inside the rectangle: with top 100 and height 20 it is 119,
    // so the pop-over starts at 120.
    move(globalRect.left(), globalRect.bottom() + 1);
    show();
}
