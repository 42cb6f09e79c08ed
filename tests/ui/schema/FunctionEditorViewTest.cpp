/*
 * Drives a function editor view through its text, its Save button and Ctrl+S, and checks when Save
 * is offered, what reaches the database and what the tab then records as the original definition.
 * A fixture first opens a function tab on a connection instance; an EditorWindow built afterwards
 * hosts a view that takes the selected tab's text. A request to save opens a confirmation, and
 * pressing its button starts the statement. Failures land in the fixture's alert list instead of a
 * dialog. One fixture works on a real server, the other on an instance that was not connected.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "ui/tabs/TabStripTestSupport.h"

#include "support/HeldDriver.h"
#include "support/RenderFolder.h"
#include "support/ServerInstance.h"
#include "support/TestServers.h"

#include "model/DatabaseTab.h"
#include "model/QueryResult.h"
#include "services/ConnectionInstance.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseService.h"
#include "ui/editor/BoundCodeEditor.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewEditing.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/schema/FunctionEditorView.h"

#include <QAbstractButton>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShortcut>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Alert {
    QString title;
    QString message;
};

CodeView *codeViewOf(FunctionEditorView *view)
{
    return view->editor()->viewController()->codeView();
}

// Replaces the first occurrence of a piece of the editor's text, as typing over a selection would.
void typeOver(FunctionEditorView *view, const QString &piece, const QString &replacement)
{
    // The ASSERT returns from this helper and not from the calling test, so a missing piece leaves
    // the text unchanged and the test goes on. With the text "SELECT a + 1" and the piece "a + 1",
    // at is 7 and the range is {7, 5}.
    const qint64 at = view->functionBody().indexOf(piece);
    ASSERT_GE(at, 0) << piece;
    codeViewOf(view)->editing().insertText(replacement, CharacterRange{at, qint64(piece.size())});
}

void typeAtEnd(FunctionEditorView *view, const QString &text)
{
    CodeView *code = codeViewOf(view);
    // An empty range behind the last character is a caret, so the typed text is appended and
    // replaces nothing.
    code->setSelectedRanges({CharacterRange{qint64(code->string().size()), 0}});
    typeText(code, text);
}

QShortcut *saveShortcutOf(FunctionEditorView *view)
{
    for (QShortcut *shortcut : view->findChildren<QShortcut *>())
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_S))
            return shortcut;
    return nullptr;
}

// Presses Ctrl+S as the shortcut map would: the editor must leave the key to it, and only an
// enabled shortcut fires.
void pressSave(FunctionEditorView *view)
{
    // S is 0x53 and Ctrl takes 0x40 off, which gives the 0x13 that the event carries as its text.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    // A new QKeyEvent counts as accepted. Ignoring it first makes isAccepted() report what the
    // editor did with it.
    override.ignore();
    QApplication::sendEvent(codeViewOf(view), &override);
    ASSERT_FALSE(override.isAccepted()) << "the editor took Ctrl+S for itself";
    QShortcut *shortcut = saveShortcutOf(view);
    ASSERT_NE(shortcut, nullptr);
    // Emitting activated() by hand would run the slots of a disabled shortcut too, so the enabled
    // state is tested here. When it is off nothing happens, which the tests see as a missing
    // confirmation.
    if (shortcut->isEnabled())
        emit shortcut->activated();
}

// Presses the confirmation's "Save"; false when no confirmation is open.
bool confirmSave(FunctionEditorView *view)
{
    // A box that has been answered can outlive its closing for a while, so its visibility is
    // tested as well as the pointer.
    QMessageBox *box = view->saveConfirmation();
    if (!box || !box->isVisible())
        return false;
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("Save")) {
            // click() runs the directly connected slots before it returns, so callers read
            // isSaving() right after this.
            button->click();
            return true;
        }
    return false;
}

// A window hosting the function editor of the instance's selected tab, as the tab content does.
struct EditorWindow {
    // Unless activated now, the window is only shown: nothing has run of the event loop yet.
    EditorWindow(ConnectionInstance *instance, std::vector<Alert> *alerts, bool activateNow = true)
    {
        // With an alert list, the window works on its own copy of the instance's environment, in
        // which alerts are recorded; the instance keeps its own unchanged. Without a list, the
        // instance's environment is used as it is.
        if (alerts) {
            application = instance->environment();
            // The lambda holds a bare pointer to the list, so the list has to outlive the window.
            // In the tests it belongs to the fixture, which is destroyed after the locals of the
            // test body.
            application.presentAlert = [alerts](QWidget *, const QString &title, const QString &message) {
                alerts->push_back({title, message});
                return true;
            };
        }
        ViewEnvironment environment;
        environment.instance = instance;
        environment.application = alerts ? &application : &instance->environment();
        window = std::make_unique<QWidget>();
        window->resize(760, 420);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The function tab must be selected by now: the view takes its text from the selected tab
        // while it is being set up, before the event loop runs.
        view = new FunctionEditorView(environment, window.get());
        layout->addWidget(view);
        window->show();
        if (activateNow)
            activate(window.get());
    }
    // The view counts as loaded some time after it has its text. Until then an edit does not bring
    // up the Save button and Ctrl+S does nothing.
    bool waitLoaded() { return waitUntil([this] { return view->hasLoaded(); }, 2000); }

    // Declared before window, and so destroyed after it, because the view's environment points to
    // this member. For the same reason the struct must stay where it was built.
    ApplicationEnvironment application;
    std::unique_ptr<QWidget> window;
    // Owned by window through the Qt parent, so it is deleted together with it.
    FunctionEditorView *view = nullptr;
};

// Against the real server: a function of a schema of its own, opened in its tab as the sidebar opens it.
class FunctionEditorOnServer : public testing::Test {
protected:
    // Empty when the set-up worked; otherwise why not.
    QString openFunction(const TestServers::Address &server)
    {
        onServer = std::make_unique<ServerInstance>(app, serverConnection(app.keychain, DatabaseType::postgres, server));
        if (QString failure = onServer->connect(); !failure.isEmpty())
            return failure;
        // Eight hex digits of a fresh UUID keep runs on the same server apart, as in
        // fneditor_3fa91c07.
        schema = QStringLiteral("fneditor_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // Registered before the schema is created, so that a failure further down still leaves it
        // to be dropped. CASCADE takes the function along.
        onServer->dropAtEnd(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(schema));
        const QString failure = failureOf(onServer->database()->executeRawQuery(
            QStringLiteral("CREATE SCHEMA \"%1\"; CREATE FUNCTION \"%1\".add_one(a integer) RETURNS integer "
                           "LANGUAGE sql AS 'SELECT a + 1'")
                .arg(schema)));
        if (!failure.isEmpty())
            return failure;
        // regproc finds a function by its name without the arguments, which works because add_one
        // has a single overload in the new schema. The two casts turn it into the object's number
        // as text.
        const QString oid = scalar(QStringLiteral("SELECT '\"%1\".add_one'::regproc::oid::text").arg(schema));
        // The tests compare the editor with the text that the server returns, which need not match
        // the wording of the CREATE above.
        definition = awaitTask(onServer->database()->fetchFunctionDefinition(oid));
        onServer->instance()->openFunctionEditorTab(QStringLiteral("add_one"), definition, oid, schema);
        return {};
    }
    QString scalar(const QString &statement)
    {
        // The last result is read, so the statement must produce at least one. An absent value
        // comes back as an empty string, which a comparison with digits then rejects.
        const QList<QueryResult> results = awaitTask(onServer->database()->executeRawQuery(statement));
        const std::optional<DatabaseValue> value = results.last().value(0, 0);
        return value ? value->description() : QString();
    }
    QString addOne(int argument) { return scalar(QStringLiteral("SELECT \"%1\".add_one(%2)").arg(schema).arg(argument)); }
    // The names of the instance's object lists.
    QStringList listedNames() const
    {
        QStringList names;
        for (const QList<CollectionWrapper> &list : onServer->instance()->collections())
            for (const CollectionWrapper &collection : list)
                names.append(collection.name + QLatin1Char('/') + collection.schema.value_or(QString()));
        return names;
    }
    // The name looked for reads like add_one(a integer)/fneditor_3fa91c07. The schema part keeps a
    // function with the same signature in another schema from counting.
    bool listsTheFunction() const { return listedNames().contains(QStringLiteral("add_one(a integer)/") + schema); }

    // Declared before onServer, which is built on it, so that it is destroyed later.
    TestApplicationEnvironment app;
    std::unique_ptr<ServerInstance> onServer;
    QString schema;
    QString definition;
    std::vector<Alert> alerts;
};

TEST_F(FunctionEditorOnServer, SavesTheEditedDefinitionAndReloadsTheObjectList)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    ASSERT_EQ(openFunction(server), QString());
    // Fixes the starting point at 1 + 1, so that the 3 at the end can be put down to the saved
    // text.
    ASSERT_EQ(addOne(1), QStringLiteral("2"));
    EditorWindow editor(onServer->instance(), &alerts);
    FunctionEditorView *view = editor.view;
    EXPECT_EQ(view->functionBody(), definition);
    EXPECT_FALSE(onServer->instance()->selectedTab()->initialQuery()) << "the text is taken once";
    ASSERT_TRUE(editor.waitLoaded());
    EXPECT_FALSE(view->saveButton()->isVisible()) << "nothing to save yet";
    // The function was created by raw SQL after the connection was made, so the loaded lists do
    // not have it. That makes its presence after the save evidence that they were loaded again.
    EXPECT_FALSE(listsTheFunction());

    typeOver(view, QStringLiteral("a + 1"), QStringLiteral("a + 2"));
    EXPECT_TRUE(view->saveButton()->isVisible());
    EXPECT_TRUE(view->saveButton()->isEnabled());
    // A held driver job keeps the save queued behind it, so a server that answers at once
    // cannot end the save before it is seen under way.
    HeldDriver held(*onServer->database());
    view->saveButton()->click();
    const QString sent = view->functionBody();
    // The states are copied into locals and the driver is released before the next ASSERT, which
    // could otherwise return from the test with the job still held.
    const bool confirmed = confirmSave(view);
    const bool savingWhileHeld = view->isSaving();
    held.release();
    ASSERT_TRUE(confirmed);
    EXPECT_TRUE(savingWhileHeld);
    ASSERT_TRUE(waitUntil([view] { return !view->isSaving(); }, 10000));
    // Read before anything else runs the event loop: the save is over only once the list is.
    EXPECT_TRUE(listsTheFunction()) << "the object list of the function's schema is loaded again: "
                                    << listedNames().join(QStringLiteral(", "));

    // The message operand is evaluated only when the check fails. The list then has a first
    // element, so front() is not called on an empty vector.
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    EXPECT_EQ(addOne(1), QStringLiteral("3")) << "the server runs the new definition";
    EXPECT_EQ(view->tab()->originalFunctionDefinition(), sent);
    EXPECT_FALSE(view->hasChanges());
    EXPECT_FALSE(view->saveButton()->isVisible());
}

TEST_F(FunctionEditorOnServer, AServerErrorShowsInSaveErrorAndKeepsTheEdit)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    ASSERT_EQ(openFunction(server), QString());
    EditorWindow editor(onServer->instance(), &alerts);
    FunctionEditorView *view = editor.view;
    ASSERT_TRUE(editor.waitLoaded());
    // PostgreSQL by default parses the body of an SQL function when it is created, so the misspelt
    // keyword fails the CREATE itself and not a later call.
    typeOver(view, QStringLiteral("SELECT a + 1"), QStringLiteral("SELEC a + 1"));
    const QString edited = view->functionBody();
    view->requestSave();
    ASSERT_TRUE(confirmSave(view));
    // The checks below read the view without waiting again, so the saving state has to be cleared
    // by the time this wait sees the alert.
    ASSERT_TRUE(waitUntil([this] { return !alerts.empty(); }, 10000));

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Save Error"));
    EXPECT_TRUE(alerts[0].message.contains(QStringLiteral("syntax error"))) << alerts[0].message;
    EXPECT_EQ(view->saveError(), alerts[0].message);
    EXPECT_FALSE(view->isSaving());
    EXPECT_EQ(view->functionBody(), edited);
    // A failed save must leave the original at the server's text. Otherwise the edit would no
    // longer count as a change and Save would vanish.
    EXPECT_EQ(view->tab()->originalFunctionDefinition(), definition);
    EXPECT_TRUE(view->saveButton()->isVisible());
    EXPECT_TRUE(view->saveButton()->isEnabled()) << "the edit can be saved again";
    EXPECT_EQ(addOne(1), QStringLiteral("2")) << "the function is unchanged";
}

TEST_F(FunctionEditorOnServer, EditsTypedWhileSavingStayUnsaved)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    ASSERT_EQ(openFunction(server), QString());
    EditorWindow editor(onServer->instance(), &alerts);
    FunctionEditorView *view = editor.view;
    ASSERT_TRUE(editor.waitLoaded());
    typeOver(view, QStringLiteral("a + 1"), QStringLiteral("a + 5"));
    const QString sent = view->functionBody();
    // A held driver job keeps the save under way while the user types.
    HeldDriver held(*onServer->database());
    view->requestSave();
    const bool confirmed = confirmSave(view);
    const bool savingWhileHeld = view->isSaving();
    typeAtEnd(view, QStringLiteral(" -- typed while saving"));
    const bool stillSaving = view->isSaving();
    const bool saveEnabled = view->saveButton()->isEnabled();
    // Both ways into a second save are tried: the request, which would open a confirmation, and
    // saveFunction, which goes past it. Neither may have an effect while the first save runs.
    view->requestSave();
    const QMessageBox *secondConfirmation = view->saveConfirmation();
    view->saveFunction();
    held.release();
    ASSERT_TRUE(confirmed);
    ASSERT_TRUE(savingWhileHeld);
    EXPECT_TRUE(stillSaving) << "the editor stays usable while the statement runs";
    EXPECT_FALSE(saveEnabled) << "one save at a time";
    EXPECT_EQ(secondConfirmation, nullptr);
    ASSERT_TRUE(waitUntil([view] { return !view->isSaving(); }, 10000));
    // A second save, had one started, runs on the same session before a later call: once that
    // call is answered it has finished and recorded its text.
    awaitTask(onServer->instance()->databaseService()->executeReadOnlyQuery(QStringLiteral("SELECT 1")));
    runQueuedEvents();
    EXPECT_FALSE(view->isSaving());

    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    // The tab would hold the longer text if the second save had run, or if the view had recorded
    // its text on completion. Holding sent, it differs from the editor by the typed remark, and
    // that difference keeps Save on offer.
    EXPECT_EQ(view->tab()->originalFunctionDefinition(), sent) << "recorded as saved: exactly what was sent";
    EXPECT_EQ(view->functionBody(), sent + QStringLiteral(" -- typed while saving"));
    EXPECT_TRUE(view->hasChanges());
    EXPECT_TRUE(view->saveButton()->isVisible());
    EXPECT_TRUE(view->saveButton()->isEnabled()) << "the later edit can be saved";
    EXPECT_EQ(addOne(1), QStringLiteral("6"));
}

// Without a server: what the editor does before anything is sent.
class FunctionEditorTab : public testing::Test {
protected:
    // Opening the tab also selects it, so an EditorWindow built next shows this function.
    DatabaseTab *openFunction(const QString &definition)
    {
        tabs.instance->openFunctionEditorTab(QStringLiteral("add_one"), definition, QStringLiteral("16384"),
                                             QStringLiteral("public"));
        return tabs.instance->selectedTab();
    }
    TabsInstance tabs;
    std::vector<Alert> alerts;
};

// The text ends with a newline, so typeAtEnd starts on a line of its own, and "a + 1" occurs once,
// so typeOver hits the body.
const QString sampleDefinition = QStringLiteral(
    "CREATE OR REPLACE FUNCTION public.add_one(a integer)\n RETURNS integer\n LANGUAGE sql\n"
    "AS $function$SELECT a + 1$function$\n");

TEST_F(FunctionEditorTab, SaveAppearsOnlyForRealChangesOnceTheTextSettled)
{
    openFunction(sampleDefinition);
    // Passing false keeps the event loop from running, so the settling time cannot end before the
    // edit below is made.
    EditorWindow editor(tabs.instance, &alerts, false);
    FunctionEditorView *view = editor.view;
    EXPECT_EQ(view->functionBody(), sampleDefinition);
    // An edit within the settling time counts once it is over.
    typeOver(view, QStringLiteral("a + 1"), QStringLiteral("a + 2"));
    EXPECT_FALSE(view->hasLoaded());
    EXPECT_FALSE(view->saveButton()->isVisible());
    activate(editor.window.get());
    pressSave(view);
    EXPECT_EQ(view->saveConfirmation(), nullptr) << "Ctrl+S does nothing before the text settled";
    ASSERT_TRUE(editor.waitLoaded());
    EXPECT_TRUE(view->saveButton()->isVisible());

    // Undone back to the definition: nothing to save, and Ctrl+S does nothing.
    codeViewOf(view)->editing().undo();
    // A single undo reaches the definition because typeOver made its replacement in one insertText
    // call.
    EXPECT_EQ(view->functionBody(), sampleDefinition);
    EXPECT_FALSE(view->saveButton()->isVisible());
    pressSave(view);
    EXPECT_EQ(view->saveConfirmation(), nullptr);

    // With a change, Ctrl+S in the editor asks first; Cancel sends nothing.
    typeAtEnd(view, QStringLiteral("-- x"));
    // A key the editor types stays the editor's.
    QKeyEvent typing(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    typing.ignore();
    QApplication::sendEvent(codeViewOf(view), &typing);
    EXPECT_TRUE(typing.isAccepted());
    pressSave(view);
    QMessageBox *box = view->saveConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Save Function"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("This will execute the function definition to update it in the database."));
    EXPECT_TRUE(codeViewOf(view)->string().endsWith(QStringLiteral("-- x"))) << "the shortcut typed nothing";
    // The box may go some time after it is rejected, so the pointer is waited for rather than read
    // at once.
    box->reject();
    EXPECT_TRUE(waitUntil([view] { return !view->saveConfirmation(); }, 1000));
    EXPECT_FALSE(view->isSaving());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(FunctionEditorTab, BlankTextIsNotSentAndNoConnectionIsASaveError)
{
    openFunction(sampleDefinition);
    EditorWindow editor(tabs.instance, &alerts);
    FunctionEditorView *view = editor.view;
    ASSERT_TRUE(editor.waitLoaded());

    // The range spans the whole definition, leaving white space alone. That differs from the
    // original and counts as a change, so the confirmation opens, yet confirming it starts no
    // save.
    codeViewOf(view)->editing().insertText(QStringLiteral("  \n\t\n "), CharacterRange{0, qint64(sampleDefinition.size())});
    ASSERT_TRUE(view->hasChanges());
    view->requestSave();
    ASSERT_TRUE(confirmSave(view));
    EXPECT_FALSE(view->isSaving());
    // Gives a late alert the chance to arrive; without this the empty list would prove little.
    settle();
    EXPECT_TRUE(alerts.empty()) << "nothing is sent, nothing is shown";

    // The instance never connected: the service's own failure is the alert.
    codeViewOf(view)->editing().insertText(QStringLiteral("SELECT 1"), CharacterRange{0, qint64(view->functionBody().size())});
    view->requestSave();
    ASSERT_TRUE(confirmSave(view));
    ASSERT_TRUE(waitUntil([this] { return !alerts.empty(); }, 5000));
    EXPECT_EQ(alerts[0].title, QStringLiteral("Save Error"));
    EXPECT_EQ(alerts[0].message, QStringLiteral("No active database connection"));
    EXPECT_EQ(view->tab()->originalFunctionDefinition(), sampleDefinition);
    EXPECT_TRUE(view->saveButton()->isEnabled());
}

TEST_F(FunctionEditorTab, ShownWhileAnotherTabIsSelectedStaysEmpty)
{
    DatabaseTab *function = openFunction(sampleDefinition);
    // Opening a second tab selects it, so the view meets a selected tab that holds no function. It
    // must then take neither the function's tab nor its text, and initialQuery stays filled.
    tabs.instance->openQueryEditorTab();
    EditorWindow editor(tabs.instance, &alerts);
    EXPECT_EQ(editor.view->functionBody(), QString());
    EXPECT_EQ(editor.view->tab(), nullptr);
    EXPECT_EQ(function->initialQuery(), sampleDefinition) << "the function's text is left for its own view";
    settle();
    runTimersStartedWithin(150); // a load's settle step would have run by then
    EXPECT_FALSE(editor.view->hasLoaded());
    EXPECT_FALSE(editor.view->saveButton()->isVisible());
}

TEST_F(FunctionEditorTab, RendersInLightAndDark)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    openFunction(sampleDefinition);
    EditorWindow editor(tabs.instance, &alerts);
    ASSERT_TRUE(editor.waitLoaded());
    // The change brings up the Save button, which the accent check below needs in the picture.
    typeOver(editor.view, QStringLiteral("a + 1"), QStringLiteral("a + 2"));
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        settle();
        // Grey runs from 0 to 255 in the check that follows: a reading of 40 gives true and
        // matches dark, while 240 gives false and matches light.
        const QImage image = editor.view->grab().toImage();
        // The editor's own background is clear: the view's backdrop shows through below the text.
        EXPECT_EQ(qGray(image.pixel(image.width() - 20, image.height() - 20)) < 110, dark);
        QAbstractButton *save = editor.view->saveButton();
        // Four pixels in from the left edge at half height, the sample is meant for the button's
        // plate and not its title. mapTo converts the point to the coordinates of the grabbed
        // view.
        const QPoint plate = save->mapTo(editor.view, QPoint(4, save->height() / 2));
        const QColor accent = image.pixelColor(plate);
        // Red has to exceed blue by more than 60: with blue at 120, a red of 181 passes and 180
        // fails.
        EXPECT_GT(accent.red(), accent.blue() + 60) << "the Save button wears the accent colour";
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/function-editor-dark.png")
                                              : QStringLiteral("/function-editor-light.png"))));
    }
}

} // namespace
