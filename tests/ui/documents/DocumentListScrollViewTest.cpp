/*
 * Checks the scrolling column of document cards: that cards are built when they come into view and
 * then kept, when their action buttons show, and what an empty page offers instead. Each test
 * gives a QueryResult page, a DatabaseTab, a refresh callback and a NotificationCenter to a
 * DocumentListScrollView. The view is sized and shown and its events are processed before cards
 * are asked for, and card() gives null for one that is not built yet.
 */
#include "platform/NotificationCenter.h"
#include "model/DatabaseTab.h"
#include "services/documents/MongoDocumentText.h"
#include "ui/documents/DocumentListScrollView.h"
#include "ui/documents/DocumentRowView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// The text stays open until all fields are added, and the closing brace is put on as the row is
// made. For d = 1 and two fields it reads {"_id": 1, "field0": "value 1", "field1": "value 1"}.
std::shared_ptr<QueryResult> pageOfDocuments(int count, int fields)
{
    auto page = std::make_shared<QueryResult>();
    for (int d = 0; d < count; ++d) {
        QString text = QStringLiteral(R"({"_id": %1)").arg(d);
        for (int f = 0; f < fields; ++f)
            text += QStringLiteral(R"(, "field%1": "value %2")").arg(f).arg(d);
        page->appendRow(MongoDocumentText::savedRow(text + u'}'));
    }
    return page;
}

} // namespace

TEST(DocumentListScrollView, BuildsCardsAsTheyComeIntoViewAndKeepsThem)
{
    DatabaseTab tab(QStringLiteral("items"), DatabaseTab::TabType::browse);
    NotificationCenter notifications;
    // A hundred documents of twenty fields are far taller than the 600 points of the view, so
    // fewer than ten cards may exist after the first layout.
    DocumentListScrollView view(pageOfDocuments(100, 20), nullptr, &tab, {}, notifications);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    const qsizetype builtAtFirst = view.builtCardCount();
    EXPECT_GT(builtAtFirst, 0);
    EXPECT_LT(builtAtFirst, 10);
    EXPECT_EQ(view.emptyState(), nullptr);

    // A card's pending edit survives scrolling it out of view and back.
    DocumentRowView *first = view.card(0);
    ASSERT_TRUE(first);
    // The card is marked for update before the text is set, so the text belongs to an edit in
    // progress. That is the state which would be lost if the card were rebuilt.
    first->markPendingAction(DocumentAction::update);
    first->setEditingJSON(QStringLiteral(R"({"typed": 1})"));
    QApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    // A step of 300 is half the view's height, so no stretch of the column is jumped over. The
    // maximum is read again on each pass because it can change as cards are built and measured.
    // The scroll bar clamps the last step to it, which ends the loop.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 300);
        QApplication::processEvents();
    }
    EXPECT_TRUE(view.card(99));
    EXPECT_GT(view.builtCardCount(), builtAtFirst);
    bar->setValue(0);
    QApplication::processEvents();
    // Comparing the pointer shows that the same widget is still in use, not a new one with the
    // edit copied into it.
    EXPECT_EQ(view.card(0), first);
    EXPECT_EQ(first->pendingAction(), DocumentAction::update);
    EXPECT_EQ(first->editingJSON(), QStringLiteral(R"({"typed": 1})"));

    // Cards sit in order, 10 points apart, each as tall as its content.
    for (qsizetype index = 0; index + 1 < view.cardCount(); ++index) {
        DocumentRowView *card = view.card(index);
        DocumentRowView *next = view.card(index + 1);
        // A pair is compared only when both cards are built. The distance is taken from
        // heightForWidth, so a card left at an estimated height would fail here.
        if (!card || !next)
            continue;
        EXPECT_EQ(next->y() - (card->y() + card->heightForWidth(card->width())), 10) << index;
    }
}

TEST(DocumentListScrollView, HoverButtonsShowWhileHoveredOrWhileAnActionWaits)
{
    DatabaseTab tab(QStringLiteral("items"), DatabaseTab::TabType::browse);
    NotificationCenter notifications;
    DocumentListScrollView view(pageOfDocuments(1, 2), nullptr, &tab, {}, notifications);
    view.resize(600, 400);
    view.show();
    QApplication::processEvents();
    DocumentRowView *card = view.card(0);
    ASSERT_TRUE(card);
    // The events go straight to the card and are handled before sendEvent returns, so no event
    // loop is needed between a hover and its check.
    const auto hover = [card](bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(card, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(card, &leave);
        }
    };
    EXPECT_FALSE(card->showsActionButtons());
    hover(true);
    EXPECT_TRUE(card->showsActionButtons());
    hover(false);
    EXPECT_FALSE(card->showsActionButtons());
    // The pending deletion alone must keep the buttons: the pointer enters and leaves again, which
    // hid them a moment ago.
    card->markPendingAction(DocumentAction::delete_);
    hover(true);
    hover(false);
    EXPECT_TRUE(card->showsActionButtons());
}

TEST(DocumentListScrollView, AnEmptyPageShowsTheEmptyState)
{
    DatabaseTab tab(QStringLiteral("items"), DatabaseTab::TabType::browse);
    int refreshes = 0;
    NotificationCenter notifications;
    DocumentListScrollView view(
        std::make_shared<QueryResult>(), nullptr, &tab,
        [&refreshes]() -> QCoro::Task<void> {
            // The outer lambda is a plain function that returns a finished task, so the count
            // rises as soon as the callback is called. The check after the click needs no waiting,
            // and the captured reference is not held by a coroutine.
            ++refreshes;
            return []() -> QCoro::Task<void> { co_return; }();
        },
        notifications);
    view.resize(600, 400);
    view.show();
    QApplication::processEvents();
    ASSERT_TRUE(view.emptyState());
    EXPECT_TRUE(view.emptyState()->isVisible());
    const QStringList texts = [&] {
        QStringList all;
        for (const QLabel *label : view.emptyState()->findChildren<QLabel *>())
            all.append(label->text());
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Documents Available")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "This collection doesn't contain any documents yet.\nAdd your first document or import data to get started.")));
    auto *refresh = view.emptyState()->findChild<QPushButton *>(QStringLiteral("DocumentListRefreshButton"));
    ASSERT_TRUE(refresh);
    refresh->click();
    EXPECT_EQ(refreshes, 1);
}
