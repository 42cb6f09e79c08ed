/*
 * Exercises the forms that create tables, databases and schemas, from typing a name to the
 * callbacks that follow a result. A form validates on each edit, submits asynchronously, then
 * either reports the trimmed name and asks to be dismissed, or stays open with an alert. The
 * fixture supplies instances in three degrees: registered but not connected, connected over a fake
 * driver, or connected to a real database. Statements that undo a test's work are queued before
 * the work starts and run in TearDown while the connections are still open. The segmented toggle
 * used for the options has its own test, and a last test saves pictures of two forms.
 */
#include "support/ServerConnections.h"
#include "support/RenderFolder.h"
#include "platform/NotificationCenter.h"
#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/SyntheticInput.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/tableactions/CreateDatabaseForm.h"
#include "ui/tableactions/CreateSchemaForm.h"
#include "ui/tableactions/CreateTableForm.h"
#include "ui/tableactions/SegmentedTextToggle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Sends the press and release straight to the widget, with the point in its own coordinates. The
// release reports no buttons held, because Qt gives the state after the event.
void clickAt(QWidget *widget, const QPointF &point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// False means the form was still busy after 15 seconds. A form that never started submitting also
// counts as finished, so callers check the outcome as well.
bool finished(const CreateFormFrame &form)
{
    return waitUntil([&] { return !form.isSubmitting(); }, 15000);
}

// Instances of one test: made for their record only, or connected to a real server.
class CreateForms : public testing::Test {
protected:
    // Registers the instance without connecting it, so the addresses the tests pass in are not
    // contacted. It is not added to live, and TearDown leaves it alone.
    ConnectionInstance *instanceOf(DatabaseType type, const QString &url)
    {
        auto record = makeConnection(type, url);
        return app.connectionService.findInstanceById(app.connectionService.createInstance(record));
    }
    ConnectionInstance *connected(DatabaseType type, const QString &url, const QString &password = {})
    {
        auto record = makeConnection(type, url);
        // The password has to be in the keychain before connect() runs. An empty one is not
        // stored.
        if (!password.isEmpty()) {
            EXPECT_TRUE(record->setPassword(app.keychain, password).ok);
        }
        ConnectionInstance *instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        awaitTask(instance->connect());
        live.append(instance);
        return instance;
    }
    // An empty file is an empty SQLite database; the driver opens only files that exist.
    QString sqliteFile(const QString &name)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return "sqlite://" + file.fileName();
    }
    ConnectionInstance *overFakeDriver(DatabaseType type)
    {
        ConnectionInstance *instance = instanceOf(type, "mongodb://127.0.0.1:1/app");
        // Must come before connect(), or the instance would try to reach the address above.
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(fake); });
        awaitTask(instance->connect());
        live.append(instance);
        return instance;
    }
    QList<QueryResult> run(ConnectionInstance *instance, const QString &statement)
    {
        return awaitTask(instance->databaseService()->executeRawQuery(statement));
    }
    void TearDown() override
    {
        // Runs before the closing loop because each statement needs its connection. The result is
        // dropped, so a failed clean-up does not fail the test.
        for (const auto &[instance, statement] : cleanup)
            failureOf(instance->databaseService()->executeRawQuery(statement));
        for (ConnectionInstance *instance : live)
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    TestApplicationEnvironment app;
    QList<ConnectionInstance *> live;
    // Each statement is kept with the instance it must run on. The statements use IF EXISTS, so
    // queuing one is harmless if the test stops before creating anything.
    QList<std::pair<ConnectionInstance *, QString>> cleanup;
    QTemporaryDir files;
    std::shared_ptr<FakeDriverControl> fake = std::make_shared<FakeDriverControl>();
};

} // namespace

TEST_F(CreateForms, LiveValidationDrivesTheButtonAndMessage)
{
    CreateTableForm form(instanceOf(DatabaseType::sqlite, "sqlite:///tmp/none.db"));
    form.show();
    EXPECT_EQ(form.title(), "Create Table");
    EXPECT_EQ(form.nameField()->placeholderText(), "Table name");
    auto *message = form.findChild<QLabel *>("CreateFormNameMessage");
    // Untouched and empty: no message, nothing to submit.
    EXPECT_FALSE(form.nameError());
    EXPECT_TRUE(message->isHidden());
    EXPECT_FALSE(form.submitButton()->isEnabled());
    // The checks that follow run without submitting anything: the edit alone updates the error,
    // the label and the button.
    form.nameField()->insert("a/b");
    EXPECT_EQ(form.nameError(), "Table name cannot contain '/'");
    EXPECT_EQ(message->text(), "Table name cannot contain '/'");
    EXPECT_FALSE(message->isHidden());
    EXPECT_FALSE(form.submitButton()->isEnabled());
    form.nameField()->setText("orders");
    EXPECT_FALSE(form.nameError());
    EXPECT_TRUE(form.submitButton()->isEnabled());
    // The field is as empty as at the start, but now it has been edited, so the message appears.
    // The button is disabled in both cases.
    form.nameField()->clear();
    EXPECT_EQ(form.nameError(), "Table name cannot be empty");
    EXPECT_FALSE(form.submitButton()->isEnabled());

    CreateTableForm collections(instanceOf(DatabaseType::mongodb, "mongodb://127.0.0.1:1/app"));
    EXPECT_EQ(collections.title(), "Create Collection");
    EXPECT_EQ(collections.nameField()->placeholderText(), "Collection name");
}

TEST_F(CreateForms, TableIsCreatedWithTheTrimmedName)
{
    ConnectionInstance *instance = overFakeDriver(DatabaseType::mongodb);
    CreateTableForm form(instance);
    QStringList created;
    int dismissed = 0;
    form.onCreated = [&](const QString &name) { created.append(name); };
    form.onDismiss = [&] { ++dismissed; };
    form.show();
    form.nameField()->setText("  notes  ");
    // Set before Return is pressed, so the creation hangs in the driver and the busy state can be
    // observed until release().
    fake->holdCreateTable = true;
    SyntheticInput::keyPress(form.nameField(), Qt::Key_Return);
    EXPECT_TRUE(form.isSubmitting());
    EXPECT_FALSE(form.nameField()->isEnabled()) << "the form is disabled while it creates";
    form.submit(); // a second press while the first runs starts nothing
    fake->release();
    ASSERT_TRUE(finished(form));
    // One call in spite of two submits. The driver and the callback both get "notes", without the
    // blanks that were typed around it.
    EXPECT_EQ(fake->count("createTable"), 1);
    EXPECT_TRUE(fake->log().contains("createTable notes"));
    EXPECT_EQ(created, QStringList{"notes"});
    EXPECT_EQ(dismissed, 1);
}

TEST_F(CreateForms, WithoutACallbackTheNewTableOpensInItsTab)
{
    ConnectionInstance *instance = overFakeDriver(DatabaseType::mongodb);
    CreateTableForm form(instance);
    // onCreated is left unset on purpose of the case: the form then opens the table itself, and
    // the new tab is the last in the list.
    form.onDismiss = [] {};
    form.nameField()->setText("events");
    form.submit();
    ASSERT_TRUE(finished(form));
    const auto tabs = instance->tabs();
    ASSERT_FALSE(tabs.isEmpty());
    EXPECT_EQ(tabs.back()->name(), "events");
}

TEST_F(CreateForms, ARefusedCreateStaysOnTheFormInItsAlert)
{
    ConnectionInstance *instance = connected(DatabaseType::sqlite, sqliteFile("forms.db"));
    CreateTableForm form(instance);
    // Shared by both callbacks, so zero proves that neither the creation nor the dismissal was
    // reported.
    int called = 0;
    form.onCreated = [&](const QString &) { ++called; };
    form.onDismiss = [&] { ++called; };
    form.show();
    form.nameField()->setText("notes");
    form.submit();
    ASSERT_TRUE(finished(form));
    EXPECT_EQ(called, 0);
    ASSERT_TRUE(form.isShowingErrorAlert());
    EXPECT_EQ(form.errorAlertText(), "Support for creating tables not yet implemented");
    EXPECT_EQ(form.errorMessage(), form.errorAlertText());
    // The typed name survives the failure, which is why the button is usable again once Escape has
    // closed the alert.
    EXPECT_EQ(form.nameField()->text(), "notes");
    SyntheticInput::keyPress(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isShowingErrorAlert());
    EXPECT_TRUE(form.submitButton()->isEnabled());
}

TEST_F(CreateForms, DatabaseFormShowsWhatEachKindOffers)
{
    CreateDatabaseForm sqlite(instanceOf(DatabaseType::sqlite, "sqlite:///tmp/x.db"));
    EXPECT_EQ(sqlite.title(), "Create Database");
    EXPECT_EQ(sqlite.refusal(), "SQLite databases are file-based. Create a new .db file to create a new database.");
    // A refused kind has no field and no button, so code that uses these accessors must be ready
    // for null.
    EXPECT_EQ(sqlite.nameField(), nullptr);
    EXPECT_EQ(sqlite.submitButton(), nullptr);
    sqlite.submit(); // nothing to submit
    EXPECT_FALSE(sqlite.isSubmitting());

    CreateDatabaseForm supabase(instanceOf(DatabaseType::supabase, "postgresql://u@127.0.0.1:1/postgres"));
    EXPECT_NE(supabase.nameField(), nullptr);
    // The name can be given but no option is offered, in line with databaseCreationOptions, which
    // returns none for this kind.
    EXPECT_EQ(supabase.encodingToggle(), nullptr);
    EXPECT_EQ(supabase.charsetToggle(), nullptr);

    CreateDatabaseForm postgres(instanceOf(DatabaseType::postgres, "postgresql://u@127.0.0.1:1/postgres"));
    ASSERT_NE(postgres.encodingToggle(), nullptr);
    EXPECT_EQ(postgres.encodingToggle()->selection(), "UTF8");
    EXPECT_EQ(postgres.encodingToggle()->options(), (QStringList{"UTF8", "LATIN1", "SQL_ASCII"}));

    CreateDatabaseForm mysql(instanceOf(DatabaseType::mysql, "mysql://u@127.0.0.1:1/app"));
    ASSERT_NE(mysql.collationToggle(), nullptr);
    EXPECT_EQ(mysql.charsetToggle()->selection(), "utf8mb4");
    EXPECT_EQ(mysql.collationToggle()->selection(), "utf8mb4_unicode_ci");
    // The label drops the charset prefix, so "utf8mb4_general_ci" reads "general_ci", while the
    // selection keeps the full name that is sent on.
    EXPECT_EQ(mysql.collationToggle()->labelFor("utf8mb4_general_ci"), "general_ci");
    EXPECT_EQ(mysql.collationToggle()->labelFor("utf8mb4_bin"), "bin");
}

TEST_F(CreateForms, PostgresDatabaseIsCreatedAndItsWindowComesUp)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    ConnectionInstance *instance = connected(
        DatabaseType::postgres,
        serverUrl(DatabaseType::postgres, server),
        server.password);
    // The suffix keeps names from colliding when the server is shared with other runs or still
    // holds earlier leftovers.
    const QString name = "tavo_form_" + TestServers::uniqueSuffix();
    cleanup.append({instance, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)});
    QList<TabType> shown;
    // Takes the place of opening a window and keeps what was asked for; the id in it leads to the
    // new instance below.
    app.connectionService.onShowOrOpenWindow = [&](const TabType &tabType) { shown.append(tabType); };
    CreateDatabaseForm form(instance);
    form.onDismiss = [] {};
    form.nameField()->setText(" " + name + " ");
    form.submit();
    ASSERT_TRUE(finished(form));
    ASSERT_FALSE(form.isShowingErrorAlert()) << form.errorAlertText().toStdString();
    // Asks the server's catalog instead of trusting the form. The catalog stores the encoding as a
    // number, which pg_encoding_to_char turns into a name; UTF8 is the form's default.
    const auto rows = run(instance, QStringLiteral("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = '%1'").arg(name));
    ASSERT_EQ(rows.front().rowCount(), 1);
    EXPECT_EQ(rows.front().value(0, 0)->stringValue(), "UTF8");
    ASSERT_EQ(shown.size(), 1);
    ConnectionInstance *opened = app.connectionService.findInstanceById(shown.front().id);
    ASSERT_NE(opened, nullptr);
    // The new database gets an instance of its own, and the one the form was built on stays as it
    // was.
    EXPECT_NE(opened, instance);
    ASSERT_TRUE(opened->databaseService()->connectedDatabase());
    EXPECT_EQ(opened->databaseService()->connectedDatabase()->name, name);
}

TEST_F(CreateForms, MariaDBRefusalOfAMismatchedCollationIsShownAndACallbackReplacesTheWindow)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    ConnectionInstance *instance = connected(
        DatabaseType::mysql,
        serverUrl(DatabaseType::mysql, server),
        server.password);
    const QString name = "tavo_form_" + TestServers::uniqueSuffix();
    cleanup.append({instance, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)});
    int windows = 0;
    app.connectionService.onShowOrOpenWindow = [&](const TabType &) { ++windows; };
    QStringList created;
    CreateDatabaseForm form(instance);
    form.onDismiss = [] {};
    form.onCreated = [&](const QString &created_) { created.append(created_); };
    form.show();
    // The segments need their final geometry before segmentRect can say where to click.
    settle();
    form.nameField()->setText(name);
    // latin1 with the default utf8mb4 collation goes to the server as chosen, and it refuses.
    SegmentedTextToggle *charset = form.charsetToggle();
    clickAt(charset, charset->segmentRect(2).center());
    EXPECT_EQ(form.charset(), "latin1");
    form.submit();
    ASSERT_TRUE(finished(form));
    ASSERT_TRUE(form.isShowingErrorAlert());
    EXPECT_TRUE(form.errorAlertText().contains("utf8mb4_unicode_ci")) << form.errorAlertText().toStdString();
    EXPECT_TRUE(created.isEmpty());
    form.closeErrorAlert();

    // Segment 0 is utf8mb4 again, and segment 2 of the collations is utf8mb4_bin. The pair fits
    // together, so the second attempt succeeds, as the query at the end confirms.
    clickAt(charset, charset->segmentRect(0).center());
    SegmentedTextToggle *collation = form.collationToggle();
    clickAt(collation, collation->segmentRect(2).center());
    form.submit();
    ASSERT_TRUE(finished(form));
    ASSERT_FALSE(form.isShowingErrorAlert()) << form.errorAlertText().toStdString();
    // One entry after two submits: the refused attempt did not report a name.
    EXPECT_EQ(created, QStringList{name});
    EXPECT_EQ(windows, 0) << "the selector's callback replaces opening a window";
    const auto rows = run(instance, QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                                   "information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1'").arg(name));
    ASSERT_EQ(rows.front().rowCount(), 1);
    EXPECT_EQ(rows.front().value(0, 0)->stringValue(), "utf8mb4");
    EXPECT_EQ(rows.front().value(0, 1)->stringValue(), "utf8mb4_bin");
}

TEST_F(CreateForms, SchemaFormCreatesOnPostgresAndRefusesElsewhere)
{
    // The refusal needs no connection, so it is checked ahead of the part that asks for a server.
    CreateSchemaForm mysql(instanceOf(DatabaseType::mysql, "mysql://u@127.0.0.1:1/app"));
    EXPECT_EQ(mysql.title(), "Create Schema");
    EXPECT_EQ(mysql.refusal(), "MySQL uses databases instead of schemas. Create a new database to organize your tables.");
    EXPECT_EQ(mysql.nameField(), nullptr);

    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    ConnectionInstance *instance = connected(
        DatabaseType::postgres,
        serverUrl(DatabaseType::postgres, server),
        server.password);
    const QString name = "form_schema_" + TestServers::uniqueSuffix();
    cleanup.append({instance, QStringLiteral("DROP SCHEMA IF EXISTS %1").arg(name)});
    QStringList created;
    int dismissed = 0;
    CreateSchemaForm form(instance);
    form.onCreated = [&](const QString &schema) { created.append(schema); };
    form.onDismiss = [&] { ++dismissed; };
    // The blanks around the name must be gone both in the callback and in the catalog, where the
    // query looks for the bare name.
    form.nameField()->setText("  " + name + "  ");
    form.submit();
    ASSERT_TRUE(finished(form));
    ASSERT_FALSE(form.isShowingErrorAlert()) << form.errorAlertText().toStdString();
    EXPECT_EQ(created, QStringList{name});
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(run(instance, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = '%1'").arg(name)).front().rowCount(), 1);
}

TEST(SegmentedTextToggle, SelectionHighlightAndLabels)
{
    SegmentedTextToggle toggle({"a", QStringLiteral("\u00e9"), "c"}, "letters",
                               [](const QString &option) { return option.toUpper(); });
    toggle.resize(240, 28);
    toggle.show();
    settle();
    QStringList written;
    toggle.onSelectionChanged = [&](const QString &option) { written.append(option); };
    // A value outside the options is accepted but selects nothing: index -1 and no highlight. It
    // does not call onSelectionChanged either, since written later holds just the clicked "c".
    toggle.setSelection("z");
    EXPECT_EQ(toggle.selectedIndex(), -1);
    EXPECT_TRUE(toggle.highlightRect().isEmpty());
    EXPECT_EQ(toggle.labelFor("c"), "C");
    clickAt(&toggle, toggle.segmentRect(2).center());
    EXPECT_EQ(written, QStringList{"c"}) << "the binding gets the option, not its label";
    EXPECT_EQ(toggle.highlightRect(), toggle.segmentRect(2));
    // The same text in another normal form is the same choice.
    toggle.setSelection(QStringLiteral("e\u0301"));
    EXPECT_EQ(toggle.selectedIndex(), 1);
    // Left moves from index 1 to index 0 and reports "a", so keys notify just as clicks do, unlike
    // setSelection.
    SyntheticInput::keyPress(&toggle, Qt::Key_Left);
    EXPECT_EQ(written.back(), "a");
    // Equal widths share the row.
    EXPECT_DOUBLE_EQ(toggle.segmentRect(0).width(), toggle.segmentRect(2).width());
}

TEST_F(CreateForms, RenderInLightAndDark)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        // The mode is set before the forms are built, so they are created under the appearance
        // they are drawn in.
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        CreateDatabaseForm mysql(instanceOf(DatabaseType::mysql, "mysql://u@127.0.0.1:1/app"));
        // An invalid name, so the picture includes the validation message.
        mysql.nameField()->setText("1sales");
        CreateSchemaForm refused(instanceOf(DatabaseType::sqlite, "sqlite:///tmp/x.db"));
        for (QWidget *form : {static_cast<QWidget *>(&mysql), static_cast<QWidget *>(&refused)}) {
            form->adjustSize();
            form->show();
            settle();
            const QImage image = form->grab().toImage();
            // Samples one pixel near the corner, where the background shows: a gray value below
            // 110 counts as dark and must agree with the chosen mode.
            EXPECT_EQ(qGray(image.pixel(2, 2)) < 110, dark);
            // Object name and mode form the file name, so two forms in two modes give four
            // pictures as long as the object names differ.
            EXPECT_TRUE(image.save(QStringLiteral("%1/%2-%3.png").arg(folder, form->objectName(), dark ? "dark" : "light")));
        }
    }
}
