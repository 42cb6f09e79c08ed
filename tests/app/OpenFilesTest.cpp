/*
 * Opens files and callback URLs through AppDelegate::handleOpenedURLs and checks the windows,
 * prompts, error texts and stored records that follow. The fixture gives each test a delegate with
 * its own settings file, store and in-memory keychain, and replaces its prompt and failure dialogs
 * with recorders. A known file leads to its connection's window, an unknown one to a prompt and
 * then a form, and an unusable one to a message. The last test sends URLs through a local socket
 * before they reach the same entry point.
 */
#include "app/InstanceForwarder.h"
#include "app/OpenedURLRouting.h"
#include "support/ShellTestFixture.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/QStringPrinting.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

class OpeningFiles : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // The delegate is handed these defaults by reference, so they are created before it and
        // must outlive it.
        defaults = std::make_unique<UserDefaults>(files.filePath(QStringLiteral("settings.json")));
        delegate = std::make_unique<AppDelegate>(*defaults, storeDir.filePath(QStringLiteral("default.store")),
                                                 std::make_shared<InMemoryKeychainBackend>());
        // Answers at once with promptAnswer, so handleOpenedURLs runs on with no dialog to click.
        // A test sets the flag before opening a file.
        delegate->createConnectionPrompt = [this](QWidget *, const QString &text, std::function<void(bool)> answer) {
            prompts.append(text);
            answer(promptAnswer);
        };
        delegate->openFailurePresenter = [this](QWidget *, const QString &text) { failures.append(text); };
        // The window belongs to the delegate's own environment and interface, not to those of the
        // base fixture.
        WindowController::showOrOpenHomeWindow(delegate->environment(), delegate->interface());
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        // The delegate's windows and connection instances are closed while the delegate that holds
        // their state still exists; only then is it destroyed.
        closeEverything(delegate->interfaceState().windows, *delegate->environment().connectionService);
        delegate.reset();
    }
    // Makes a file that carries the SQLite signature and nothing else. That is enough to be
    // accepted as a database when opened from outside, yet the engine rejects it on connecting.
    // The local QFile closes on return, so the caller finds the bytes on disk.
    QString makeFile(const QString &name)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The explicit length keeps the closing zero byte: 15 characters and the zero make the 16
        // bytes of the signature. Without it the array would end before the zero.
        file.write(QByteArray("SQLite format 3\0", 16));
        return path;
    }
    std::shared_ptr<Connection> saveSQLite(const QString &name, const QString &url)
    {
        auto connection = std::make_shared<Connection>(DatabaseType::sqlite, url, name, ConnectionColor::teal);
        delegate->sharedModelContainer()->save(Connection::storeModelName, connection->toStoreRecord());
        return connection;
    }
    // Counts only windows whose controller shows a connection, which leaves out the Home window. A
    // window without a controller is skipped.
    QList<TitlebarTabsWindow *> connectionWindows() const
    {
        QList<TitlebarTabsWindow *> found;
        const WindowList &windows = delegate->interfaceState().windows;
        for (TitlebarTabsWindow *window : windows.windows())
            if (WindowController *c = windows.controllerFor(window);
                c && c->tabType().kind == TabType::Kind::connection)
                found.append(window);
        return found;
    }

    // Declared first and so destroyed last, after the settings object whose file lies in this
    // folder.
    QTemporaryDir files;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    QStringList prompts;
    QStringList failures;
    bool promptAnswer = false;
};

// Reads as an ordinary account would: without the administrator's right to read any file (this
// thread only), so a file without read permission is unreadable even when the tests run as root.
class WithoutReadOverride {
public:
    WithoutReadOverride()
    {
        // Version 3 of the interface describes 64 capabilities as two 32-bit halves, hence the
        // arrays of two. A pid of 0 means the calling thread, so the object must be destroyed on
        // the thread that made it.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32 and so sit in the first half: bits 1 and 2, a
        // mask of 6. Only the effective set shrinks; the permitted set keeps them, which is what
        // allows the destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        // Restores only what was really changed. If reading or setting the capabilities failed,
        // the thread still has its first state.
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

TEST_F(OpeningFiles, AKnownFileOpensItsConnectionByCanonicalPath)
{
    const QString real = makeFile(QStringLiteral("shop.sqlite3"));
    // The link differs from the real file in its name and in the case of its extension, so the
    // open works only if the extension is matched without regard to case and the link is resolved.
    const QString link = QDir(files.path()).filePath(QStringLiteral("shortcut.SQLITE3"));
    ASSERT_TRUE(QFile::link(real, link));
    saveSQLite(QStringLiteral("Shop"), QStringLiteral("sqlite://") + real);

    delegate->handleOpenedURLs({QUrl::fromLocalFile(link)});
    ASSERT_EQ(connectionWindows().size(), 1) << "a symbolic link names the same file";
    EXPECT_EQ(connectionWindows().first()->windowTitle(), QStringLiteral("Shop"));
    EXPECT_TRUE(prompts.isEmpty());
    // The file is being opened while its window is built, before the window is first drawn.
    const QList<ConnectionInstance *> instances = delegate->environment().connectionService->connectionInstances();
    ASSERT_EQ(instances.size(), 1);
    EXPECT_TRUE(instances.first()->isConnectionAttemptActive());
    // This file is no database: the attempt ends in the engine's own error.
    EXPECT_TRUE(waitUntil([&] { return instances.first()->connectionStatus() == ConnectionStatus::error; }));
    EXPECT_EQ(instances.first()->lastErrorMessage(), QStringLiteral("file is not a database"));

    // Opening it again brings the same window forward.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(files.path() + QStringLiteral("/./sub/../shop.sqlite3"))});
    EXPECT_EQ(connectionWindows().size(), 1);
    EXPECT_EQ(delegate->environment().connectionService->connectionInstances().size(), 1);
}

TEST_F(OpeningFiles, TheOpenDateIsWrittenAfterTheWindowKeepingChangesMadeMeanwhile)
{
    // An old fixed date, so that a fresh stamp is later without relying on the clock's resolution.
    const QDateTime before(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
    const struct {
        const char *when;
        bool terminating;
    } cases[] = {{"a moment after the open", false}, {"at termination, at once", true}};
    int index = 0;
    for (const auto &c : cases) {
        ObjectStore &store = *delegate->sharedModelContainer();
        // Reads the store afresh on each call, so it shows what has been written and not what an
        // object in memory holds. Gives null once the record is gone.
        auto stored = [&](const std::shared_ptr<Connection> &connection) {
            const std::optional<StoreRecord> record = store.fetch(Connection::storeModelName, connection->id());
            return record ? std::shared_ptr<Connection>(Connection::fromStoreRecord(*record)) : nullptr;
        };
        const QString keptPath = makeFile(QStringLiteral("kept-%1.db").arg(index));
        // The index grows between the two names: the first round uses kept-0 and removed-1, the
        // second kept-1 and removed-2. The second round thus opens files that no earlier
        // connection points to.
        const QString removedPath = makeFile(QStringLiteral("removed-%1.db").arg(++index));
        std::shared_ptr<Connection> kept = saveSQLite(QStringLiteral("Kept"), QStringLiteral("sqlite://") + keptPath);
        std::shared_ptr<Connection> removed =
            saveSQLite(QStringLiteral("Removed"), QStringLiteral("sqlite://") + removedPath);
        // These records carry only the id and the date. The test relies on save merging them into
        // the stored record, since the URL must survive for the file to be found.
        for (const std::shared_ptr<Connection> &connection : {kept, removed})
            store.save(Connection::storeModelName,
                       {{QStringLiteral("id"), connection->id()}, {QStringLiteral("lastOpenedAt"), before}});

        delegate->handleOpenedURLs({QUrl::fromLocalFile(keptPath), QUrl::fromLocalFile(removedPath)});
        ASSERT_EQ(stored(kept)->lastOpenedAt(), before) << c.when << ": the first frame does not wait for the disk";
        // The rename and the removal fall between the open and the delayed write of the date.
        // Writing back the whole connection as it was when opened would undo the first and bring
        // back the second.
        store.save(Connection::storeModelName,
                   {{QStringLiteral("id"), kept->id()}, {QStringLiteral("name"), QStringLiteral("Renamed")}});
        store.remove(Connection::storeModelName, removed->id());

        if (c.terminating)
            delegate->applicationWillTerminate();
        // Termination must write before it returns, so that case reads the store once without
        // waiting; the other gives the delayed write time to run.
        EXPECT_TRUE(c.terminating ? stored(kept)->lastOpenedAt() > before
                                  : waitUntil([&] { return stored(kept)->lastOpenedAt() > before; }))
            << c.when;
        EXPECT_EQ(stored(kept)->name(), QStringLiteral("Renamed")) << c.when;
        EXPECT_FALSE(store.fetch(Connection::storeModelName, removed->id())) << c.when << ": a removed one stays removed";
    }
}

TEST_F(OpeningFiles, OtherFilesAreIgnoredAndStoredFormsMatch)
{
    // Both files carry the SQLite signature, so it is their names and not their contents that rule
    // them out.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(makeFile(QStringLiteral("notes.txt"))),
                                QUrl::fromLocalFile(makeFile(QStringLiteral("noextension")))});
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(connectionWindows().isEmpty());

    const QString plain = makeFile(QStringLiteral("plain.db"));
    const QString file = makeFile(QStringLiteral("file.db"));
    // With nothing after the prefix this URL names no file, and the lookups below must all pass it
    // over.
    saveSQLite(QStringLiteral("Bare prefix"), QStringLiteral("sqlite://"));
    saveSQLite(QStringLiteral("Plain"), plain);
    saveSQLite(QStringLiteral("File"), QStringLiteral("file:") + file);
    // The lookup is given a canonical path, so the caller resolves the file before asking.
    const QString canonicalPlain = OpenedURLRouting::canonicalFilePath(plain);
    ASSERT_NE(delegate->findSQLiteConnection(canonicalPlain), nullptr);
    EXPECT_EQ(delegate->findSQLiteConnection(canonicalPlain)->name(), QStringLiteral("Plain"));
    EXPECT_EQ(delegate->findSQLiteConnection(OpenedURLRouting::canonicalFilePath(file))->name(), QStringLiteral("File"));
    // The file exists, but no saved connection points to it, and the result is null.
    EXPECT_EQ(delegate->findSQLiteConnection(OpenedURLRouting::canonicalFilePath(makeFile(QStringLiteral("x.db")))),
              nullptr);
}

TEST_F(OpeningFiles, AnUnknownFileAsksAndCreatesTheConnection)
{
    const QString path = makeFile(QStringLiteral("new.db"));
    promptAnswer = false;
    delegate->handleOpenedURLs({QUrl::fromLocalFile(path)});
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0], QStringLiteral("new.db is not in your Tavo connections yet. Create a new SQLite connection for this file?"));
    EXPECT_EQ(delegate->externalSQLiteConnectionSheet(), nullptr) << "Cancel shows no form";

    promptAnswer = true;
    // Cancelling stored nothing, so the same file asks a second time.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(path)});
    QDialog *sheet = delegate->externalSQLiteConnectionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto *form = sheet->findChild<CreateConnectionForm *>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->selectedType(), DatabaseType::sqlite);
    // The suggested name is the file's name without its extension: new.db gives "new".
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("new"));
    // save is a coroutine; waitFor runs the event loop until it has finished and gives its result.
    ASSERT_TRUE(QCoro::waitFor(form->save())) << form->errorText().toStdString();
    ASSERT_EQ(connectionWindows().size(), 1);
    EXPECT_EQ(connectionWindows().first()->windowTitle(), QStringLiteral("new"));
    // Saved, so the next open finds it without asking.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(path)});
    // Still the two prompts from the cancelled and the accepted round.
    EXPECT_EQ(prompts.size(), 2);
}

TEST_F(OpeningFiles, AFileThatCannotBeOpenedSaysSoAtOnceAndSavesNothing)
{
    const QString unreadable = makeFile(QStringLiteral("locked.sqlite"));
    // An empty set of permissions takes the read right from the owner too.
    QFile::setPermissions(unreadable, QFile::Permissions());
    const QString text = QDir(files.path()).filePath(QStringLiteral("notes.db"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("name,price\nwidget,3\n");
    notes.close();
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("folder.sqlite3")));
    struct Case {
        QString path;
        QString message;
    };
    // One file for each way to fail: missing, unreadable, text under a database extension, and a
    // folder with such a name. All four extensions are accepted ones, so the files get as far as
    // being examined.
    const Case cases[] = {
        {QDir(files.path()).filePath(QStringLiteral("gone.db")), QStringLiteral("gone.db does not exist.")},
        {unreadable, QStringLiteral("locked.sqlite cannot be read: Permission denied.")},
        {text, QStringLiteral("notes.db is not an SQLite database.")},
        {QDir(files.path()).filePath(QStringLiteral("folder.sqlite3")),
         QStringLiteral("folder.sqlite3 is not an SQLite database.")},
    };
    promptAnswer = true;
    // Must exist before the first open, or the locked file would be readable for root. It stays in
    // force until the test ends.
    WithoutReadOverride ordinaryAccount;
    for (const Case &c : cases) {
        // Emptied for each file, so the comparison also proves that exactly one message appeared.
        failures.clear();
        delegate->handleOpenedURLs({QUrl::fromLocalFile(c.path)});
        EXPECT_EQ(failures, QStringList{c.message}) << c.path.toStdString();
    }
    EXPECT_TRUE(prompts.isEmpty()) << "nothing asks to create a connection";
    EXPECT_EQ(delegate->externalSQLiteConnectionSheet(), nullptr);
    EXPECT_TRUE(delegate->sharedModelContainer()->fetchAll(Connection::storeModelName).isEmpty());
    EXPECT_TRUE(connectionWindows().isEmpty());

    // A file that goes away while the form is open is not saved either.
    const QString leaving = makeFile(QStringLiteral("leaving.db"));
    failures.clear();
    // This file has the signature and promptAnswer is still true, so the form opens without a
    // failure.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(leaving)});
    ASSERT_NE(delegate->externalSQLiteConnectionSheet(), nullptr);
    auto *form = delegate->externalSQLiteConnectionSheet()->findChild<CreateConnectionForm *>();
    ASSERT_TRUE(QFile::remove(leaving));
    // The file is examined again on saving. The message now appears in the form, and the failure
    // presenter stays silent.
    EXPECT_FALSE(QCoro::waitFor(form->save()));
    EXPECT_EQ(form->errorText(), QStringLiteral("leaving.db does not exist."));
    EXPECT_TRUE(delegate->sharedModelContainer()->fetchAll(Connection::storeModelName).isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(OpeningFiles, CallbackURLsArriveThroughTheLocalSocket)
{
    QList<std::pair<QString, QVariantMap>> posted;
    auto observer = QObject::connect(delegate->environment().notifications, &NotificationCenter::notified,
                                     [&](const QString &name, const QVariantMap &info) {
                                         if (name == AppNotification::workOSAuthCallback
                                             || name == AppNotification::convexOAuthCallback)
                                             posted.append({name, info});
                                     });
    InstanceForwarder running(files.filePath(QStringLiteral("tavo.sock")));
    ASSERT_TRUE(running.listen());
    // Stands in for the application's own receiver: the arguments arrive as strings and are passed
    // on as URLs.
    QObject::connect(&running, &InstanceForwarder::argumentsReceived, delegate.get(), [&](const QStringList &arguments) {
        QList<QUrl> urls;
        for (const QString &argument : arguments)
            urls.append(QUrl(argument));
        delegate->handleOpenedURLs(urls);
    });
    // Only this flow is waiting, with state "st". Of the three URLs sent below, the first belongs
    // to a flow nobody began and the third has another scheme, so only the second may be posted.
    delegate->pendingAuthorizations().begin(AuthorizationFlow::convexAuthorization, QStringLiteral("st"));
    InstanceForwarder second(running.socketPath());
    const QStringList sent{QStringLiteral("tavo://auth?code=a&state=st"), QStringLiteral("tavo://convex?code=b&state=st"),
                           QStringLiteral("other://convex?code=c&state=st")};
    // Sending happens on its own thread, leaving this one free to run the event loop that receives
    // the message.
    std::thread client([&] { second.forwardToRunningInstance(sent, 2000); });
    const bool arrived = waitUntil([&] { return !posted.isEmpty(); });
    // The thread is joined before the first assertion, because an ASSERT that returned with it
    // still joinable would end the whole program.
    client.join();
    // Delivers what is still queued, so that a callback posted wrongly would be counted below.
    QApplication::processEvents();
    delegate->pendingAuthorizations().end(AuthorizationFlow::convexAuthorization);
    // The observer writes to a local list by reference, so it is disconnected before an assertion
    // can leave the test.
    QObject::disconnect(observer);
    ASSERT_TRUE(arrived);
    ASSERT_EQ(posted.size(), 1) << "no sign-in waits, and the other scheme is not ours";
    EXPECT_EQ(posted[0].first, AppNotification::convexOAuthCallback);
    EXPECT_EQ(posted[0].second.value(QStringLiteral("code")).toString(), QStringLiteral("b"));
}

} // namespace
