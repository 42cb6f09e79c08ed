/*
 * Runs the container sync over a scripted docker client and checks what ends up in the connection
 * store and the keyring. Each load lists containers, inspects them and matches them to saved
 * records, which are then added, refreshed or removed as surplus. Which connections count as
 * stopped is asked of the sync, not read from the records. Loads run asynchronously, so the tests
 * wait for loadFinished before they look at the store.
 */
#include "model/Connection.h"
#include "model/QueryHistoryEntry.h"
#include "services/ConnectionStore.h"
#include "services/docker/ContainerConnectionSync.h"
#include "support/QStringPrinting.h"
#include "support/ScriptedDocker.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// One container as `docker inspect` prints it.
struct Container {
    QString id;
    QString name;
    QString image;
    QStringList env;
    bool running = true;
    // enginePort is the port inside the container and hostPort the one it is published on;
    // connections must use the latter.
    QString enginePort;
    QString hostPort;
    QString startedAt = QStringLiteral("2026-01-02T08:00:00Z");
};

QByteArray inspectOutput(const QList<Container> &containers)
{
    QJsonArray array;
    for (const Container &c : containers) {
        // Docker keys the port map by engine port and protocol, such as 5432/tcp, with a list of
        // host bindings as the value.
        QJsonObject ports{{c.enginePort + "/tcp", QJsonArray{QJsonObject{{"HostIp", "0.0.0.0"}, {"HostPort", c.hostPort}}}}};
        // Docker writes names with a leading slash. The tests look records up by the bare name, so
        // the sync has to strip it.
        array.append(QJsonObject{
            {"Id", c.id},
            {"Name", "/" + c.name},
            {"Created", "2026-01-01T08:00:00Z"},
            {"State", QJsonObject{{"Running", c.running}, {"StartedAt", c.startedAt}}},
            {"Config", QJsonObject{{"Image", c.image}, {"Env", QJsonArray::fromStringList(c.env)}}},
            {"NetworkSettings", QJsonObject{{"Ports", ports}}},
        });
    }
    return QJsonDocument(array).toJson();
}

// The password contains @, : and /, which have a meaning in an address, so it shows whether the
// connection address escapes them.
const Container shopPostgres{"aaa111", "shop-postgres-1", "postgres:16",
                             {"POSTGRES_USER=app", "POSTGRES_PASSWORD=p@ss:w/rd", "POSTGRES_DB=shop"}, true, "5432", "5433"};
// No user is named here, just the root password, so the connection is expected to log in as root.
const Container billingMysql{"bbb222", "billing-mysql", "mysql:8", {"MYSQL_ROOT_PASSWORD=rootpw", "MYSQL_DATABASE=billing"},
                             true, "3306", "3307"};
const Container eventsMongo{"ccc333", "events-mongo", "mongo:7",
                            {"MONGO_INITDB_ROOT_USERNAME=admin", "MONGO_INITDB_ROOT_PASSWORD=m0ng0!"}, true, "27017",
                            "27018"};
const Container noPasswordPostgres{"ddd444", "bare-postgres", "postgres:16", {"POSTGRES_USER=app"}, true, "5432", "5434"};

class ContainerConnectionSyncTest : public testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running without a folder to work in.
    void SetUp() override { ASSERT_TRUE(docker.folder.isValid()); }

    // One load over the scripted client, run to its end.
    void load(const QList<Container> &containers, const char *mode = "")
    {
        docker.setInspectOutput(inspectOutput(containers));
        docker.setMode(mode);
        bool finished = false;
        // Connected before load() starts so the signal cannot be missed, and disconnected at the
        // end because the lambda refers to a local variable.
        QMetaObject::Connection done =
            QObject::connect(&sync, &ContainerConnectionSync::loadFinished, [&finished] { finished = true; });
        sync.load();
        ASSERT_TRUE(waitUntil([&] { return finished; }, 10000));
        QObject::disconnect(done);
    }
    // Reads the records back through a new ConnectionStore, so the tests judge what was stored.
    QList<std::shared_ptr<Connection>> saved() { return ConnectionStore(*app.store).all(); }
    std::shared_ptr<Connection> savedNamed(const QString &containerName)
    {
        for (const auto &connection : saved())
            if (connection->containerName() == containerName)
                return connection;
        return nullptr;
    }
    // Saves a record that names the shop container. The id is the caller's choice, so a record can
    // match the container by id and name or by name alone.
    std::shared_ptr<Connection> savedContainer(const QString &name, const QString &id, const QDateTime &opened)
    {
        auto record = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, name, ConnectionColor::pink);
        record->setContainerName(QStringLiteral("shop-postgres-1"));
        record->setContainerId(id);
        record->setLastOpenedAt(opened);
        ConnectionStore(*app.store).save(*record);
        return record;
    }

    // The order matters: sync is built from app and docker, so they have to be declared before it,
    // and it is destroyed before them.
    TestApplicationEnvironment app;
    ScriptedDocker docker;
    ContainerConnectionSync sync{app.environment, docker.service()};
};

TEST_F(ContainerConnectionSyncTest, ReadyContainersBecomeConnectionsWithSecretsOnlyInTheKeyring)
{
    load({shopPostgres, billingMysql, eventsMongo, noPasswordPostgres});
    ASSERT_EQ(saved().size(), 3) << "a PostgreSQL container without a password is not ready";
    EXPECT_EQ(sync.candidates().size(), 3);
    const struct {
        Container container;
        QString name;
        DatabaseType type;
        std::optional<QString> url;
        std::optional<QString> sslMode;
        std::optional<QString> user;
        QString password;
    } cases[] = {
        {shopPostgres, "shop", DatabaseType::postgres, std::nullopt, "disable", "app", "p@ss:w/rd"},
        {billingMysql, "billing", DatabaseType::mysql, std::nullopt, "disable", "root", "rootpw"},
        {eventsMongo, "events", DatabaseType::mongodb, "mongodb://admin@localhost:27018", std::nullopt, "admin", "m0ng0!"},
    };
    for (const auto &c : cases) {
        const std::shared_ptr<Connection> record = savedNamed(c.container.name);
        ASSERT_TRUE(record) << c.container.name.toStdString();
        // The suggested name drops the database part of the container name: events-mongo becomes
        // events, though its environment names no database.
        EXPECT_EQ(record->name(), c.name);
        EXPECT_EQ(record->databaseType(), c.type);
        EXPECT_EQ(record->color(), ConnectionColor::blue);
        EXPECT_EQ(record->environment(), ConnectionEnvironment::local);
        EXPECT_EQ(record->containerId(), c.container.id);
        EXPECT_EQ(record->hostname(), "localhost");
        EXPECT_EQ(record->port(), c.container.hostPort);
        EXPECT_EQ(record->username(), c.user);
        // The MongoDB record is the one here that stores an address. It has the user but not the
        // password.
        EXPECT_EQ(record->url(), c.url);
        EXPECT_EQ(record->sslMode(), c.sslMode);
        // This is the start time of the container, 2 January, not its creation a day earlier.
        EXPECT_EQ(record->lastOpenedAt(), QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC));
        EXPECT_EQ(app.keychain.get(record->keychainId()), c.password);
        // Nothing of the record holds the secret; its address gets it back from the keyring.
        for (const QVariant &value : record->toStoreRecord())
            EXPECT_FALSE(value.toString().contains(c.password)) << c.container.name.toStdString();
        // The password may be compared after parsing the address or in its escaped form, where
        // p@ss:w/rd reads p%40ss%3Aw%2Frd. Either one shows it came back whole.
        EXPECT_TRUE(QUrl(record->connectionUri(app.keychain)).password() == c.password
                    || record->connectionUri(app.keychain).contains(QUrl::toPercentEncoding(c.password)))
            << record->connectionUri(app.keychain).toStdString();
    }
}

TEST_F(ContainerConnectionSyncTest, RefreshKeepsTheUsersNameColourAndEnvironment)
{
    load({shopPostgres});
    std::shared_ptr<Connection> record = savedNamed("shop-postgres-1");
    record->setName(QStringLiteral("My shop"));
    record->setColor(ConnectionColor::pink);
    record->setEnvironment(ConnectionEnvironment::staging);
    // Unlike the name, colour and environment set above, the port belongs to the container, so the
    // next load must replace 9999 with 5433.
    record->setPort(QStringLiteral("9999"));
    ConnectionStore(*app.store).save(*record);
    // The copy keeps the id aaa111 and changes the name, so the id is what ties it to the saved
    // record.
    Container renamed = shopPostgres;
    renamed.name = QStringLiteral("shop-db");
    load({renamed});
    ASSERT_EQ(saved().size(), 1) << "the same id under a new name is the same container";
    record = saved().first();
    EXPECT_EQ(record->containerName(), "shop-db");
    EXPECT_EQ(record->name(), "My shop");
    EXPECT_EQ(record->color(), ConnectionColor::pink);
    EXPECT_EQ(record->environment(), ConnectionEnvironment::staging);
    EXPECT_EQ(record->port(), "5433");
}

TEST_F(ContainerConnectionSyncTest, MissingContainersKeepTheirConnectionsAsStopped)
{
    load({shopPostgres, eventsMongo});
    ASSERT_EQ(saved().size(), 2);
    // The rows run in order over one store, so each starts from the state the row before left. The
    // last row shows that connections marked as stopped recover once their containers are back.
    const struct {
        const char *what;
        QList<Container> containers;
        const char *mode;
        int stopped;
    } cases[] = {
        {"one container stopped", {[] { Container c = shopPostgres; c.running = false; return c; }(), eventsMongo}, "", 1},
        {"one container gone", {eventsMongo}, "", 1},
        {"an empty listing", {}, "empty", 2},
        {"undecodable output", {}, "garbage", 2},
        {"every container back", {shopPostgres, eventsMongo}, "", 0},
    };
    for (const auto &c : cases) {
        load(c.containers, c.mode);
        EXPECT_EQ(saved().size(), 2) << c.what;
        // The count of stopped ones changes from row to row while the saved records stay at two: a
        // container that is gone, or output that cannot be read, is no reason to delete a
        // connection.
        EXPECT_EQ(sync.stoppedContainerConnectionIds(saved()).size(), c.stopped) << c.what;
        EXPECT_EQ(sync.containerBackedConnectionIds(saved()).size(), 2) << c.what;
    }
}

TEST_F(ContainerConnectionSyncTest, DockerUnavailableMarksEveryContainerStoppedAndTouchesNothing)
{
    load({shopPostgres});
    // Taken before the failed load, so that any write to the record in between would show as a
    // newer time.
    const QDateTime updated = saved().first()->updatedAt();
    load({}, "down");
    EXPECT_TRUE(sync.isDockerUnavailable());
    EXPECT_TRUE(sync.candidates().isEmpty());
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved().first()->updatedAt(), updated);
    EXPECT_EQ(sync.stoppedContainerConnectionIds(saved()), QSet<QString>{saved().first()->keychainId()});
    // The socket refusal is not "unavailable": the state stays as it was.
    load({}, "denied");
    // The flag is still set from the earlier "down" load; the refusal neither sets nor clears it.
    // The next good load does clear it.
    EXPECT_TRUE(sync.isDockerUnavailable());
    load({shopPostgres});
    EXPECT_FALSE(sync.isDockerUnavailable());
    EXPECT_TRUE(sync.stoppedContainerConnectionIds(saved()).isEmpty());

    // With the setting off nothing is marked and a load only clears the state.
    app.defaults->set(ContainerConnectionSync::enabledKey, false);
    // Called directly and not through the helper: the checks follow at once, so the state has to
    // be cleared before load() returns.
    sync.load();
    EXPECT_TRUE(sync.containerBackedConnectionIds(saved()).isEmpty());
    EXPECT_TRUE(sync.candidates().isEmpty());
}

TEST_F(ContainerConnectionSyncTest, SurplusRecordsOfOneContainerGoExceptTheOpenOne)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Three records claim one container. This one has its current id, so it is kept although it
    // was opened longest ago.
    const auto byId = savedContainer("by id", shopPostgres.id, now.addDays(-5));
    const auto byName = savedContainer("by name, newer", QStringLiteral("old-id"), now);
    const auto open = savedContainer("open in a window", QStringLiteral("old-id-2"), now.addDays(-1));
    for (const auto &record : {byId, byName, open})
        ASSERT_TRUE(record->setPassword(app.keychain, QStringLiteral("pw")));
    // The record due to go also gets an SSH secret and a history entry, so the test can see
    // whether its removal leaves anything behind.
    app.keychain.set(QStringLiteral("ssh"), byName->sshPasswordAccount());
    // History belongs to a connection through its keychain id, so the entry is tied to byName.
    const QueryHistoryEntry entry =
        QueryHistoryEntry::make(byName->keychainId(), QStringLiteral("sealed"), QueryType::raw, QuerySource::sqlEditor,
                                QStringLiteral("postgres"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, true, std::nullopt, false);
    // The history starts out empty, so the entry saved next is the one that must be gone after the
    // load.
    ASSERT_TRUE(app.store->fetchAll(QueryHistoryEntry::storeModelName).isEmpty());
    app.store->save(QueryHistoryEntry::storeModelName, entry.toStoreRecord());
    // An open instance protects its record: this one matches by name alone, like byName, yet must
    // survive.
    const QUuid instance = app.connectionService.createInstance(open);

    load({shopPostgres});
    QStringList names;
    for (const auto &record : saved())
        names.append(record->name());
    // Sorted so that the comparison does not depend on the order in which the store returns
    // records.
    names.sort();
    EXPECT_EQ(names, (QStringList{"by id", "open in a window"}));
    // Removing a record must also clear both of its keyring entries, the database password and the
    // SSH password, or secrets would outlive their connection.
    EXPECT_FALSE(app.keychain.get(byName->keychainId()));
    EXPECT_FALSE(app.keychain.get(byName->sshPasswordAccount()));
    EXPECT_TRUE(app.store->fetchAll(QueryHistoryEntry::storeModelName).isEmpty());
    EXPECT_EQ(app.keychain.get(byId->keychainId()), "p@ss:w/rd") << "the kept record took the container's password";
    EXPECT_TRUE(app.connectionService.findInstanceById(instance));
}

TEST_F(ContainerConnectionSyncTest, TwoSyncsOverOneStoreAddAContainerOnce)
{
    ContainerConnectionSync second{app.environment, docker.service()};
    docker.setInspectOutput(inspectOutput({shopPostgres}));
    int finished = 0;
    QObject::connect(&sync, &ContainerConnectionSync::loadFinished, [&finished] { ++finished; });
    QObject::connect(&second, &ContainerConnectionSync::loadFinished, [&finished] { ++finished; });
    // Both loads start before either has finished, while the store holds no record. Whichever
    // applies its result last has to notice the record the other one added.
    sync.load();
    second.load();
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }, 10000));
    EXPECT_EQ(saved().size(), 1);
}

TEST_F(ContainerConnectionSyncTest, AStoppedLoadAppliesNothingAndARestartRunsAfterTheLoad)
{
    docker.setInspectOutput(inspectOutput({shopPostgres}));
    int finished = 0;
    QObject::connect(&sync, &ContainerConnectionSync::loadFinished, [&finished] { ++finished; });
    sync.load();
    ASSERT_TRUE(sync.isLoading());
    // Stopped in the middle of a load: the load still runs to its end and signals loadFinished,
    // but its result is dropped.
    sync.stop();
    EXPECT_TRUE(sync.isLoading()) << "stopping leaves the loading flag to the load";
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 10000));
    EXPECT_FALSE(sync.isLoading());
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(sync.candidates().isEmpty());

    sync.load();
    sync.restart(); // asked for meanwhile: one more load once this one ends
    sync.load();    // a duplicate request is skipped
    // One finish came from the stopped load, one comes from the load just started and one from the
    // queued restart.
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }, 10000));
    // Waits 300 ms more to see that no fourth load follows; the duplicate request must not have
    // been queued.
    EXPECT_FALSE(waitUntil([&] { return finished > 3; }, 300));
    EXPECT_EQ(saved().size(), 1);
    // One listing for each finished load, so the skipped request did not run docker either.
    EXPECT_EQ(docker.calls().filter(QStringLiteral("|ps ")).size(), 3);
}

} // namespace
