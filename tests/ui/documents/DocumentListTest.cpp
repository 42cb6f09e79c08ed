/*
 * Drives a DocumentList from end to end against a MongoDB server on the loopback interface:
 * loading, filtering, paging, caching, editing and deleting. The fixture opens a connection and a
 * browse tab, shows the list and waits for its first load; a test normally stores its documents
 * before it calls open(). Results are checked on three sides: the cards and view state shown, the
 * commands the server received, and the documents it now holds. Alerts are collected as text
 * instead of shown. Where two operations have to overlap, a HeldDriver blocks the driver, and it
 * must be released before their tasks are awaited.
 */
#include "support/FloatingBarGeometry.h"
#include "support/HeldDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"
#include "support/mongodb/MongoTestSupport.h"
#include "support/mongodb/MongoWireTestServer.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/documents/DocumentList.h"
#include "ui/documents/DocumentListScrollView.h"
#include "ui/documents/DocumentRowView.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The canonical Extended JSON of one command member, to compare what the list sent.
std::string member(const BsonDocument &command, const char *key)
{
    // The value is copied into a document with just this key, since canonical() works on whole
    // documents. The result keeps the number type: a limit of 300 sent as a 64-bit integer reads {
    // "limit" : { "$numberLong" : "300" } }, and one sent as 32-bit would not match. A length of
    // -1 tells libbson that the key ends at its null character.
    bson_iter_t iter;
    if (!bson_iter_init_find(&iter, command.get(), key))
        return "<missing>";
    BsonDocument holder = makeBsonDocument();
    bson_append_iter(holder.get(), key, -1, &iter);
    return canonical(holder);
}

// A MongoDB collection tab on the loopback server, its document list shown.
class DocumentListOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        // Recording the alert and returning at once keeps a failed action from waiting for someone
        // to close a dialog. Title and message are joined as "Error: ...", the form the tests
        // compare with.
        app.environment.presentAlert = [this](QWidget *, const QString &title, const QString &message) {
            alerts.append(title + QStringLiteral(": ") + message);
            return true;
        };
    }

    void open(const QString &collection = QStringLiteral("items"))
    {
        instance = app.connectionService.findInstanceById(
            app.connectionService.createInstance(makeConnection(DatabaseType::mongodb, server.uri())));
        // The connection has to be up before the list is shown, because showing the list is what
        // starts its first load.
        awaitTask(instance->connect());
        tab = new DatabaseTab(collection, DatabaseTab::TabType::browse, instance);
        ViewEnvironment environment;
        environment.instance = instance;
        environment.application = &instance->environment();
        list = std::make_unique<DocumentList>(tab, environment);
        list->resize(900, 700);
        list->show();
        waitLoaded();
    }

    void waitLoaded()
    {
        // Any state but loading ends the wait, an error included, so a test that needs the page
        // must check the kind itself. A failed ASSERT leaves only this function and not the test
        // that called it. The events processed afterwards let the cards be built.
        ASSERT_TRUE(waitUntil([this] { return list->viewState().kind != TableListViewState::Kind::loading; }, 15000));
        QApplication::processEvents();
    }

    // -1 means that there is no scroll view, as after an error, which keeps it apart from 0 for a
    // collection without documents.
    qsizetype shownCards() const { return list->scrollView() ? list->scrollView()->cardCount() : -1; }

    DocumentRowView *card(qsizetype index) const
    {
        return list->scrollView() ? list->scrollView()->card(index) : nullptr;
    }

    // Reads the server's own store and not the list, so it shows what was really written even when
    // the cards are out of date or the connection is closed.
    std::vector<BsonDocument> stored() const { return server.documents("testdb", "items"); }

    void TearDown() override
    {
        // The list goes first because its environment points at the instance and at the instance's
        // own environment. A test that never called open() has no instance to close.
        list.reset();
        if (instance)
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    // Members are destroyed in reverse order, so the server declared first outlives the
    // application environment whose connections use it.
    MongoWireTestServer server;
    TestApplicationEnvironment app;
    ConnectionInstance *instance = nullptr;
    DatabaseTab *tab = nullptr;
    std::unique_ptr<DocumentList> list;
    QStringList alerts;
};

} // namespace

TEST_F(DocumentListOnServer, PagesWithSkipLimitAndFilter)
{
    for (int n = 1; n <= 5; ++n)
        server.insertJSON("testdb", "items", QStringLiteral(R"({"n": %1})").arg(n));
    open();
    ASSERT_EQ(list->viewState().kind, TableListViewState::Kind::loaded);
    EXPECT_EQ(shownCards(), 5);
    auto finds = server.commands("find");
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(member(finds[0], "filter"), R"({ "filter" : {  } })");
    EXPECT_EQ(member(finds[0], "limit"), R"({ "limit" : { "$numberLong" : "300" } })");

    // The bar's query strip: the text filters, and the bar's later refresh and paging keep it.
    server.clearCommands();
    awaitTask(list->loadWithFilter(QStringLiteral(R"({"n": {"$gt": 1}})")));
    EXPECT_EQ(shownCards(), 4);
    EXPECT_EQ(list->currentActiveFilter(), QStringLiteral(R"({"n": {"$gt": 1}})"));
    // Page 3 with one document per page skips (3 - 1) * 1 = 2. The filter leaves n = 2, 3, 4 and
    // 5, so the card shown is n = 4. The filter is not passed again, which shows that the list
    // remembers it.
    awaitTask(list->loadDocuments(3, 1));
    finds = server.commands("find");
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(member(finds[1], "filter"), R"({ "filter" : { "n" : { "$gt" : { "$numberInt" : "1" } } } })");
    EXPECT_EQ(member(finds[1], "skip"), R"({ "skip" : { "$numberLong" : "2" } })");
    EXPECT_EQ(member(finds[1], "limit"), R"({ "limit" : { "$numberLong" : "1" } })");
    ASSERT_EQ(shownCards(), 1);
    EXPECT_TRUE(card(0)->formattedJSON().contains(QStringLiteral("\"n\": 4"))) << card(0)->formattedJSON().toStdString();

    // An empty text clears the filter; a text that does not parse is shown as the list's error.
    awaitTask(list->loadWithFilter(QString()));
    // An empty text gives no filter at all and not a filter on an empty string, so all five
    // documents return.
    EXPECT_EQ(list->currentActiveFilter(), std::nullopt);
    EXPECT_EQ(shownCards(), 5);
    awaitTask(list->loadWithFilter(QStringLiteral(R"({"n": )")));
    ASSERT_EQ(list->viewState().kind, TableListViewState::Kind::error);
    // The error takes the place of the cards: the scroll view is gone, not just hidden behind the
    // label.
    EXPECT_EQ(list->scrollView(), nullptr);
    EXPECT_TRUE(list->errorLabel()->isVisible());
    EXPECT_TRUE(list->errorLabel()->text().startsWith(QStringLiteral("Failed to parse MongoDB filter")))
        << list->errorLabel()->text().toStdString();
}

// The bar sits at its own size centred over the list's bottom whatever it shows: another mode grows
// it from there, never from its old top-left off the list, and it shrinks back when it closes.
TEST_F(DocumentListOnServer, TheBarStaysCentredInsideTheListAsItsModesChange)
{
    server.insertJSON("testdb", "items", R"({"n": 1})");
    open();
    FloatingActionBar *bar = list->actionBar();
    const struct {
        const char *change;
        FloatingActionBar::Mode mode;
    } cases[] = {
        {"the page shown", FloatingActionBar::Mode::normal},
        {"the AI search open", FloatingActionBar::Mode::aiSearch},
        {"the AI search closed", FloatingActionBar::Mode::normal},
        {"the command palette open", FloatingActionBar::Mode::commandPalette},
        {"the command palette closed", FloatingActionBar::Mode::normal},
    };
    for (const auto &c : cases) {
        bar->setMode(c.mode);
        // The geometry is polled because it need not be final when setMode returns. Each case
        // starts from the mode before it, so both growing and shrinking are covered.
        EXPECT_TRUE(waitUntil([&] { return sitsCentredAtItsSize(*bar, list->rect(), DocumentList::barBottomPadding); }))
            << c.change << ": the bar at " << bar->geometry().x() << "," << bar->geometry().y() << " "
            << bar->geometry().width() << "x" << bar->geometry().height() << " for a size hint of "
            << bar->sizeHint().width() << "x" << bar->sizeHint().height();
        EXPECT_EQ(controlsOutside(*bar, list->rect()), QStringList()) << c.change;
    }
}

TEST_F(DocumentListOnServer, AnEmptyCollectionOffersARefresh)
{
    // The collection is created without documents, so it exists on the server and the load
    // succeeds with an empty page instead of failing.
    server.createCollection("testdb", "items");
    open();
    ASSERT_EQ(shownCards(), 0);
    ASSERT_TRUE(list->scrollView()->emptyState());
    EXPECT_TRUE(list->scrollView()->emptyState()->isVisible());
    server.insertJSON("testdb", "items", R"({"n": 1})");
    auto *refresh = list->scrollView()->emptyState()->findChild<QPushButton *>(QStringLiteral("DocumentListRefreshButton"));
    ASSERT_TRUE(refresh);
    refresh->click();
    // The click starts a load whose task the test does not hold, so the test waits for the new
    // card instead.
    ASSERT_TRUE(waitUntil([this] { return shownCards() == 1; }, 15000));
}

TEST_F(DocumentListOnServer, ComingBackShowsTheCacheUnlessForced)
{
    server.insertJSON("testdb", "items", R"({"n": 1})");
    open();
    // This document is added behind the list's back. As long as the cache is shown the count stays
    // at 1, and a second card can come only from a new read.
    server.insertJSON("testdb", "items", R"({"n": 2})");
    server.clearCommands();
    list->hide();
    list->show();
    waitLoaded();
    EXPECT_TRUE(server.commands("find").empty());
    EXPECT_EQ(shownCards(), 1);

    tab->setForceFetch(true);
    list->hide();
    list->show();
    // Waiting for the second card is surer than waitLoaded(), which would return at once if the
    // loaded state of the earlier page still stood.
    ASSERT_TRUE(waitUntil([this] { return shownCards() == 2; }, 15000));
    EXPECT_EQ(server.commands("find").size(), 1u);
    EXPECT_FALSE(tab->forceFetch());

    // Forced and failing: the flag is cleared all the same.
    awaitTask(instance->databaseService()->disconnect());
    tab->setForceFetch(true);
    list->hide();
    list->show();
    // The flag is what is awaited, since the state still says loaded from the page before. By the
    // time the flag is cleared the error must be in place.
    ASSERT_TRUE(waitUntil([this] { return !tab->forceFetch(); }, 15000));
    EXPECT_EQ(list->viewState().kind, TableListViewState::Kind::error);
    EXPECT_EQ(list->errorLabel()->text(), QStringLiteral("No active database connection"));
}

TEST_F(DocumentListOnServer, OnlyTheNewestOfOverlappingLoadsShows)
{
    for (int n = 1; n <= 3; ++n)
        server.insertJSON("testdb", "items", QStringLiteral(R"({"n": %1})").arg(n));
    open();
    QList<TableListViewState::Kind> states;
    // Connected after open(), so the first load's states are not in the list.
    QObject::connect(list.get(), &DocumentList::viewStateChanged, [&] { states.append(list->viewState().kind); });
    // Both reads wait behind a held driver job, so they overlap for certain; the older one ends first
    // (the driver runs them in order) and must not show.
    HeldDriver held(*instance->databaseService());
    auto older = list->loadWithFilter(QStringLiteral(R"({"n": 1})"));
    auto newer = list->loadWithFilter(QStringLiteral(R"({"n": {"$gte": 2}})"));
    held.release();
    awaitTask(std::move(older));
    awaitTask(std::move(newer));
    // Each load announces itself, but only one result arrives. If the older read were shown there
    // would be a second loaded state, and its filter would give one card where the newer one gives
    // two.
    EXPECT_EQ(states, (QList<TableListViewState::Kind>{TableListViewState::Kind::loading, TableListViewState::Kind::loading,
                                                        TableListViewState::Kind::loaded}));
    EXPECT_EQ(shownCards(), 2);
}

TEST_F(DocumentListOnServer, SavesAndDeletesByIdsOfEveryKind)
{
    server.insertJSON("testdb", "items", R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "oid"})");
    server.insertJSON("testdb", "items", R"({"_id": "text-id", "name": "string"})");
    server.insertJSON("testdb", "items", R"({"_id": 42, "name": "number"})");
    server.insertJSON("testdb", "items",
                      R"({"_id": {"$binary": {"base64": "AAECAwQFBgcICQoLDA0ODw==", "subType": "04"}}, "name": "uuid"})");
    open();
    ASSERT_EQ(shownCards(), 4);
    // The same edit is made to an ObjectId, a string, an integer and a binary UUID. The _id must
    // reach the server in its own type, or the update would match no document.
    for (qsizetype index = 0; index < 4; ++index) {
        DocumentRowView *shown = card(index);
        ASSERT_TRUE(shown);
        list->scrollView()->ensureWidgetVisible(shown);
        shown->markPendingAction(DocumentAction::update);
        QString text = shown->editingJSON();
        const qsizetype at = text.indexOf(QStringLiteral("\"name\": \""));
        ASSERT_GE(at, 0) << text.toStdString();
        // The searched text is nine characters long, so the insertion lands just after the value's
        // opening quote: "oid" becomes "saved oid". The rest of the text, _id included, stays as
        // the editor produced it.
        text.insert(at + 9, QStringLiteral("saved "));
        shown->setEditingJSON(text);
        awaitTask(shown->commitPendingAction());
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
        EXPECT_EQ(shown->pendingAction(), std::nullopt);
        // The card shows the saved document without a reload.
        EXPECT_TRUE(shown->formattedJSON().contains(QStringLiteral("\"name\": \"saved "))) << shown->formattedJSON().toStdString();
    }
    const std::vector<BsonDocument> saved = stored();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(canonical(saved[0]), canonicalOf(R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "saved oid"})"));
    EXPECT_EQ(canonical(saved[1]), canonicalOf(R"({"_id": "text-id", "name": "saved string"})"));
    EXPECT_EQ(canonical(saved[2]), canonicalOf(R"({"_id": {"$numberInt": "42"}, "name": "saved number"})"));
    EXPECT_EQ(canonical(saved[3]),
              canonicalOf(R"({"_id": {"$binary": {"base64": "AAECAwQFBgcICQoLDA0ODw==", "subType": "04"}}, "name": "saved uuid"})"));

    // A saved card saves again from its new text.
    DocumentRowView *again = card(2);
    again->markPendingAction(DocumentAction::update);
    again->setEditingJSON(again->editingJSON().replace(QStringLiteral("saved number"), QStringLiteral("twice")));
    awaitTask(again->commitPendingAction());
    EXPECT_EQ(canonical(stored()[2]), canonicalOf(R"({"_id": {"$numberInt": "42"}, "name": "twice"})"));

    // Deletions, last first; each reloads the list.
    for (int remaining = 3; remaining >= 0; --remaining) {
        DocumentRowView *last = card(remaining);
        ASSERT_TRUE(last);
        last->markPendingAction(DocumentAction::delete_);
        awaitTask(last->commitPendingAction());
        waitLoaded();
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
        EXPECT_EQ(stored().size(), size_t(remaining));
        EXPECT_EQ(shownCards(), remaining);
    }
}

// The editor replaces the card's tree: the card grows to hold it and the cards below move down,
// never over it.
TEST_F(DocumentListOnServer, AnEditedCardMakesRoomForItsEditor)
{
    for (int n = 1; n <= 3; ++n)
        server.insertJSON("testdb", "items", QStringLiteral(R"({"_id": %1, "name": "item %1"})").arg(n));
    open();
    list->resize(700, 600);
    list->show();
    ASSERT_EQ(shownCards(), 3);
    DocumentRowView *edited = card(0);
    edited->markPendingAction(DocumentAction::update);
    auto *editor = edited->findChild<QWidget *>(QStringLiteral("DocumentEditView"));
    ASSERT_TRUE(editor);
    // Three things must hold together: the editor has a usable height, the card reaches down to
    // the editor's bottom, and the next card starts below it. The editor's bottom is mapped out of
    // the edited card so that it can be compared with the positions of the cards.
    ASSERT_TRUE(waitUntil([&] {
        return editor->height() > 40 && edited->geometry().bottom() >= edited->mapToParent(editor->geometry().bottomLeft()).y()
               && card(1)->geometry().top() > edited->mapToParent(editor->geometry().bottomLeft()).y();
    }, 3000)) << "card " << edited->geometry().top() << "+" << edited->height() << ", editor " << editor->height()
              << ", next card at " << card(1)->geometry().top();
}

TEST_F(DocumentListOnServer, UnchangedRemovedFieldsAndGoneDocuments)
{
    server.insertJSON("testdb", "items", R"({"_id": 1, "keep": "a", "drop": "b"})");
    server.insertJSON("testdb", "items", R"({"_id": 2, "name": "gone"})");
    open();
    ASSERT_EQ(shownCards(), 2);

    // An unchanged text writes nothing and ends the edit.
    server.clearCommands();
    DocumentRowView *first = card(0);
    first->markPendingAction(DocumentAction::update);
    // The text is committed just as the editor offered it, so no difference is found. An empty
    // list of update commands shows that the write was skipped and not merely harmless.
    awaitTask(first->commitPendingAction());
    EXPECT_TRUE(server.commands("update").empty());
    EXPECT_EQ(first->pendingAction(), std::nullopt);

    // A field taken out of the text is removed from the document.
    first->markPendingAction(DocumentAction::update);
    first->setEditingJSON(QStringLiteral(R"({"_id": 1, "keep": "a"})"));
    awaitTask(first->commitPendingAction());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    EXPECT_EQ(canonical(stored()[0]), canonicalOf(R"({"_id": {"$numberInt": "1"}, "keep": "a"})"));
    EXPECT_FALSE(first->formattedJSON().contains(QStringLiteral("drop")));

    // A text without _id still addresses the row's document, and the card keeps showing that _id.
    first->markPendingAction(DocumentAction::update);
    first->setEditingJSON(QStringLiteral(R"({"keep": "b"})"));
    awaitTask(first->commitPendingAction());
    EXPECT_EQ(canonical(stored()[0]), canonicalOf(R"({"_id": {"$numberInt": "1"}, "keep": "b"})"));
    EXPECT_TRUE(first->formattedJSON().contains(QStringLiteral("\"_id\": 1"))) << first->formattedJSON().toStdString();
    // Saving a second time without an _id proves that the card still knows its document after the
    // first such save replaced the text it shows.
    first->markPendingAction(DocumentAction::update);
    first->setEditingJSON(QStringLiteral(R"({"keep": "c"})"));
    awaitTask(first->commitPendingAction());
    EXPECT_EQ(canonical(stored()[0]), canonicalOf(R"({"_id": {"$numberInt": "1"}, "keep": "c"})"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();

    // Deleted meanwhile: the save and the deletion fail in the alert and keep their pending action.
    awaitTask(instance->databaseService()->deleteRecord(QStringLiteral("items"), std::nullopt,
                                                        DatabaseRecordID{QStringLiteral("_id"), DatabaseValue::makeInt(2)}));
    DocumentRowView *gone = card(1);
    gone->markPendingAction(DocumentAction::update);
    gone->setEditingJSON(QStringLiteral(R"({"_id": 2, "name": "back"})"));
    awaitTask(gone->commitPendingAction());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Error: Failed to save document: The document was not found")))
        << alerts[0].toStdString();
    // The action and the typed text both survive the failure, so the user can try again or copy
    // the text out.
    EXPECT_EQ(gone->pendingAction(), DocumentAction::update);
    EXPECT_EQ(gone->editingJSON(), QStringLiteral(R"({"_id": 2, "name": "back"})"));
    // No action is running now, so the new mark replaces the pending update with a deletion, which
    // then fails in the same way.
    gone->markPendingAction(DocumentAction::delete_);
    awaitTask(gone->commitPendingAction());
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].startsWith(QStringLiteral("Error: Failed to delete document: The document was not found")))
        << alerts[1].toStdString();
    EXPECT_EQ(gone->pendingAction(), DocumentAction::delete_);
    EXPECT_TRUE(stored().size() == 1u);
}

TEST_F(DocumentListOnServer, ErrorsShowInTheAlertAndOneActionRunsAtATime)
{
    server.insertJSON("testdb", "items", R"({"_id": 1, "name": "a"})");
    open();
    DocumentRowView *shown = card(0);
    ASSERT_TRUE(shown);

    // Text that is no Extended JSON document: nothing is sent, the editor keeps the text.
    server.clearCommands();
    shown->markPendingAction(DocumentAction::update);
    shown->setEditingJSON(QStringLiteral(R"({"name": )"));
    awaitTask(shown->commitPendingAction());
    ASSERT_EQ(alerts.size(), 1);
    // The unreadable text is refused before anything is sent, as the empty list of update commands
    // below confirms.
    EXPECT_EQ(alerts[0], QStringLiteral("Error: Failed to save document: The operation couldn't be completed. (MongoError.invalidData)"));
    EXPECT_TRUE(server.commands("update").empty());
    EXPECT_EQ(shown->pendingAction(), DocumentAction::update);
    EXPECT_TRUE(shown->editView());

    // While a save runs, a second save, a new mark and a cancel do nothing.
    // A held driver job keeps the save running while the others are tried.
    shown->setEditingJSON(QStringLiteral(R"({"_id": 1, "name": "b"})"));
    HeldDriver held(*instance->databaseService());
    // The card is busy as soon as the call returns, before the event loop runs again, so the
    // second commit made straight after it already finds the card busy.
    auto saving = shown->commitPendingAction();
    EXPECT_TRUE(shown->isBusy());
    auto second = shown->commitPendingAction();
    shown->markPendingAction(DocumentAction::delete_);
    shown->cancelPendingAction();
    EXPECT_EQ(shown->pendingAction(), DocumentAction::update);
    // Both tasks wait behind the held driver or the busy card, so the release has to come before
    // they are awaited. One update command in the end shows that the second commit sent nothing of
    // its own.
    held.release();
    awaitTask(std::move(second));
    awaitTask(std::move(saving));
    EXPECT_FALSE(shown->isBusy());
    EXPECT_EQ(server.commands("update").size(), 1u);
    EXPECT_EQ(canonical(stored()[0]), canonicalOf(R"({"_id": {"$numberInt": "1"}, "name": "b"})"));

    // With the connection closed the service's own error shows.
    awaitTask(instance->databaseService()->disconnect());
    // The same mark was ignored during the save and is accepted now, since finishing the save
    // freed the card.
    shown->markPendingAction(DocumentAction::delete_);
    awaitTask(shown->commitPendingAction());
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1], QStringLiteral("Error: Failed to delete document: No active database connection"));

    // Copy takes the displayed document's text.
    shown->copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown->formattedJSON());
    EXPECT_TRUE(shown->showsCopyFeedback());
}
