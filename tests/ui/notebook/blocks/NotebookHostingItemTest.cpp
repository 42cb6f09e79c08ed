/*
 * Checks when a notebook card takes a controller's widget into its block container and when it
 * lets go of it. Chart and single-value cards configured at zero size stay pending until they have
 * room, while a query card attaches at once. Configuring with another controller or preparing for
 * reuse detaches the old widget without deleting it, so the controller's owner keeps it.
 */
#include "model/notebook/NotebookBlock.h"
#include "ui/notebook/blocks/NotebookHostingItem.h"

#include <QApplication>
#include <QLayout>

#include <gtest/gtest.h>

namespace {

int hostedCount(const NotebookHostingItem &item)
{
    // Direct children only, since a hosted view may have child widgets of its own. The container's
    // layout is not a QWidget and is not counted.
    return static_cast<int>(item.blockContainer()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size());
}

TEST(NotebookHostingItem, AChartCardAttachesItsViewOnceTheContainerHasASize)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::chart, 0);
    NotebookChartItem item;
    item.resize(0, 0);
    // Declared after the item so that it is destroyed first and leaves its parent. In the opposite
    // order the item would delete a child that the unique_ptr still owns.
    auto controller = std::make_unique<QWidget>();
    item.configure(&block, controller.get());
    EXPECT_TRUE(item.needsHosting());
    EXPECT_EQ(hostedCount(item), 0);
    item.resize(600, 300);
    item.show();
    // Qt holds back the resize event of a hidden widget until it is shown, so the attachment is
    // checked after show and a pass of the event loop.
    QApplication::processEvents();
    EXPECT_FALSE(item.needsHosting());
    EXPECT_EQ(controller->parentWidget(), item.blockContainer());
    // Configured again with the same controller: still one view.
    item.configure(&block, controller.get());
    item.resize(620, 300);
    EXPECT_EQ(hostedCount(item), 1);
    // Checked besides the child count, because one widget added to a layout twice is still a
    // single child but two layout entries.
    EXPECT_EQ(item.blockContainer()->layout()->count(), 1);
}

TEST(NotebookHostingItem, AQueryCardAttachesAtOnce)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::query, 0);
    NotebookQueryItem item;
    item.resize(0, 0);
    QWidget controller;
    item.configure(&block, &controller);
    EXPECT_FALSE(item.needsHosting());
    EXPECT_EQ(controller.parentWidget(), item.blockContainer());
    controller.setParent(nullptr);
}

TEST(NotebookHostingItem, AnotherControllerEmptiesTheContainerFirst)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
    NotebookSingleValueItem item;
    item.resize(240, 169);
    QWidget first;
    QWidget second;
    item.configure(&block, &first);
    ASSERT_EQ(first.parentWidget(), item.blockContainer());
    item.configure(&block, &second);
    // The first widget must have no parent once it is replaced, or the card would show two views
    // and would own a widget it no longer hosts.
    EXPECT_EQ(first.parentWidget(), nullptr);
    EXPECT_EQ(second.parentWidget(), item.blockContainer());
    EXPECT_EQ(hostedCount(item), 1);
    item.prepareForReuse();
    EXPECT_EQ(second.parentWidget(), nullptr);
    EXPECT_EQ(item.hostedController(), nullptr);
}

TEST(NotebookHostingItem, APendingCardWhoseControllerWentAttachesNothing)
{
    NotebookBlock block(QUuid::createUuid(), NotebookBlockKind::singleValue, 0);
    NotebookSingleValueItem item;
    item.resize(0, 0);
    auto controller = std::make_unique<QWidget>();
    item.configure(&block, controller.get());
    ASSERT_TRUE(item.needsHosting());
    // The controller dies while the card is still waiting for a size. The card must then read it
    // as null, because attaching a remembered address would touch a deleted widget.
    controller.reset();
    item.resize(240, 169);
    EXPECT_EQ(hostedCount(item), 0);
    EXPECT_EQ(item.hostedController(), nullptr);
}

} // namespace
