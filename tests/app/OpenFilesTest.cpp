#include "app/InstanceForwarder.h"
#include "app/OpenedURLRouting.h"
#include "app/ShellTestFixture.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/connectionsetup/CreateConnectionForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <thread>

namespace {

class OpeningFiles : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(files.isValid());
        defaults = std::make_unique<UserDefaults>(files.filePath(QStringLiteral("settings.json")));
        delegate = std::make_unique<AppDelegate>(*defaults, storeDir.filePath(QStringLiteral("default.store")));
        delegate->createConnectionPrompt = [this](QWidget *, const QString &text, std::function<void(bool)> answer) {
            prompts.append(text);
            answer(promptAnswer);
        };
        WindowController::showOrOpenHomeWindow(delegate->environment());
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        closeEverything(*delegate->environment().connectionService);
        delegate.reset();
    }
    QString makeFile(const QString &name)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("SQLite format 3");
        return path;
    }
    std::shared_ptr<Connection> saveSQLite(const QString &name, const QString &url)
    {
        auto connection = std::make_shared<Connection>(DatabaseType::sqlite, url, name, ConnectionColor::teal);
        delegate->sharedModelContainer()->save(Connection::storeModelName, connection->toStoreRecord());
        return connection;
    }
    QList<TitlebarTabsWindow *> connectionWindows() const
    {
        QList<TitlebarTabsWindow *> found;
        for (TitlebarTabsWindow *window : WindowList::shared().windows())
            if (WindowController *c = WindowController::controllerFor(window);
                c && c->tabType().kind == TabType::Kind::connection)
                found.append(window);
        return found;
    }

    QTemporaryDir files;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    QStringList prompts;
    bool promptAnswer = false;
};

TEST_F(OpeningFiles, AKnownFileOpensItsConnectionByCanonicalPath)
{
    const QString real = makeFile(QStringLiteral("shop.sqlite3"));
    const QString link = QDir(files.path()).filePath(QStringLiteral("shortcut.SQLITE3"));
    ASSERT_TRUE(QFile::link(real, link));
    saveSQLite(QStringLiteral("Shop"), QStringLiteral("sqlite://") + real);

    delegate->handleOpenedURLs({QUrl::fromLocalFile(link)});
    ASSERT_EQ(connectionWindows().size(), 1) << "a symbolic link names the same file";
    EXPECT_EQ(connectionWindows().first()->windowTitle(), QStringLiteral("Shop"));
    EXPECT_TRUE(prompts.isEmpty());

    // Opening it again brings the same window forward.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(files.path() + QStringLiteral("/./sub/../shop.sqlite3"))});
    EXPECT_EQ(connectionWindows().size(), 1);
    EXPECT_EQ(delegate->environment().connectionService->connectionInstances().size(), 1);
}

TEST_F(OpeningFiles, OtherFilesAreIgnoredAndStoredFormsMatch)
{
    delegate->handleOpenedURLs({QUrl::fromLocalFile(makeFile(QStringLiteral("notes.txt"))),
                                QUrl::fromLocalFile(makeFile(QStringLiteral("noextension")))});
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(connectionWindows().isEmpty());

    const QString plain = makeFile(QStringLiteral("plain.db"));
    const QString file = makeFile(QStringLiteral("file.db"));
    saveSQLite(QStringLiteral("Bare prefix"), QStringLiteral("sqlite://"));
    saveSQLite(QStringLiteral("Plain"), plain);
    saveSQLite(QStringLiteral("File"), QStringLiteral("file:") + file);
    const QString canonicalPlain = OpenedURLRouting::canonicalFilePath(plain);
    ASSERT_NE(delegate->findSQLiteConnection(canonicalPlain), nullptr);
    EXPECT_EQ(delegate->findSQLiteConnection(canonicalPlain)->name(), QStringLiteral("Plain"));
    EXPECT_EQ(delegate->findSQLiteConnection(OpenedURLRouting::canonicalFilePath(file))->name(), QStringLiteral("File"));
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
    delegate->handleOpenedURLs({QUrl::fromLocalFile(path)});
    QDialog *sheet = delegate->externalSQLiteConnectionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto *form = sheet->findChild<CreateConnectionForm *>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->selectedType(), DatabaseType::sqlite);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("new"));
    ASSERT_TRUE(form->save()) << form->errorText().toStdString();
    ASSERT_EQ(connectionWindows().size(), 1);
    EXPECT_EQ(connectionWindows().first()->windowTitle(), QStringLiteral("new"));
    // Saved, so the next open finds it without asking.
    delegate->handleOpenedURLs({QUrl::fromLocalFile(path)});
    EXPECT_EQ(prompts.size(), 2);
}

TEST_F(OpeningFiles, CallbackURLsArriveThroughTheLocalSocket)
{
    QList<std::pair<QString, QVariantMap>> posted;
    auto observer = QObject::connect(&NotificationCenter::instance(), &NotificationCenter::notified,
                                     [&](const QString &name, const QVariantMap &info) {
                                         if (name == AppNotification::workOSAuthCallback
                                             || name == AppNotification::convexOAuthCallback)
                                             posted.append({name, info});
                                     });
    InstanceForwarder running(files.filePath(QStringLiteral("tavo.sock")));
    ASSERT_TRUE(running.listen());
    QObject::connect(&running, &InstanceForwarder::argumentsReceived, delegate.get(), [&](const QStringList &arguments) {
        QList<QUrl> urls;
        for (const QString &argument : arguments)
            urls.append(QUrl(argument));
        delegate->handleOpenedURLs(urls);
    });
    PendingAuthorizations::shared().begin(AuthorizationFlow::convexAuthorization, QStringLiteral("st"));
    InstanceForwarder second(running.socketPath());
    const QStringList sent{QStringLiteral("tavo://auth?code=a&state=st"), QStringLiteral("tavo://convex?code=b&state=st"),
                           QStringLiteral("other://convex?code=c&state=st")};
    std::thread client([&] { second.forwardToRunningInstance(sent, 2000); });
    const bool arrived = waitUntil([&] { return !posted.isEmpty(); });
    client.join();
    QApplication::processEvents();
    PendingAuthorizations::shared().end(AuthorizationFlow::convexAuthorization);
    QObject::disconnect(observer);
    ASSERT_TRUE(arrived);
    ASSERT_EQ(posted.size(), 1) << "no sign-in waits, and the other scheme is not ours";
    EXPECT_EQ(posted[0].first, AppNotification::convexOAuthCallback);
    EXPECT_EQ(posted[0].second.value(QStringLiteral("code")).toString(), QStringLiteral("b"));
}

} // namespace
