#include "services/docker/DockerContainerDiscoveryService.h"
#include "support/QStringPrinting.h"
#include "support/ScopedSetUp.h"
#include "support/ScriptedDocker.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile file(sourceTreePath(QStringLiteral("tests/fixtures/services/")) + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(DockerDatabaseCandidates, FromRecordedInspectOutput)
{
    const auto containers = DockerInspectContainer::decodeArray(fixture("docker-inspect.json"));
    ASSERT_TRUE(containers);
    ASSERT_EQ(containers->size(), 7);
    QList<DockerDatabaseCandidate> candidates;
    for (const auto &container : *containers) {
        if (auto candidate = DockerDatabaseCandidate::makeCandidate(container))
            candidates.append(*candidate);
    }
    ASSERT_EQ(candidates.size(), 3);

    const DockerDatabaseCandidate &postgres = candidates.at(0);
    EXPECT_EQ(postgres.databaseType, DatabaseType::postgres);
    EXPECT_EQ(postgres.containerName, "shop-postgres-1");
    EXPECT_EQ(postgres.host, "localhost");
    EXPECT_EQ(postgres.port, "5433");
    EXPECT_EQ(postgres.username, "app");
    EXPECT_EQ(postgres.password, "p@ss:w/rd");
    EXPECT_EQ(postgres.databaseName, "app");
    EXPECT_TRUE(postgres.isRunning);
    EXPECT_EQ(postgres.createdAt, QDateTime::fromString("2024-05-02T09:14:31.123Z", Qt::ISODateWithMs));
    EXPECT_EQ(postgres.startedAt, QDateTime::fromString("2024-05-03T08:00:00Z", Qt::ISODate));
    EXPECT_EQ(postgres.connectionURL(), "postgresql://app:p%40ss%3Aw%2Frd@localhost:5433/app");
    EXPECT_EQ(postgres.displayName(), "shop");

    const DockerDatabaseCandidate &mysql = candidates.at(1);
    EXPECT_EQ(mysql.databaseType, DatabaseType::mysql);
    EXPECT_EQ(mysql.port, "3307"); // from PortBindings: the Ports map is empty
    EXPECT_EQ(mysql.username, "root");
    EXPECT_EQ(mysql.password, "rootpw");
    EXPECT_FALSE(mysql.isRunning);
    EXPECT_FALSE(mysql.startedAt);
    EXPECT_EQ(mysql.displayName(), "Billing");
    EXPECT_EQ(mysql.connectionURL(), "mysql://root:rootpw@localhost:3307/billing");

    const DockerDatabaseCandidate &mongo = candidates.at(2);
    EXPECT_EQ(mongo.databaseType, DatabaseType::mongodb);
    EXPECT_FALSE(mongo.username);
    EXPECT_FALSE(mongo.createdAt);
    EXPECT_EQ(mongo.connectionURL(), "mongodb://localhost:27018");
    EXPECT_EQ(mongo.displayName(), "analytics");
}

TEST(DockerDatabaseCandidates, DetectionEnvironmentAndNames)
{
    const DockerPortMap postgresPort{{"5432/tcp", {DockerInspectPortBinding{QString("5432")}}}};
    EXPECT_EQ(DockerDatabaseCandidate::detectDatabaseType("x", "custom-mysql", postgresPort), DatabaseType::postgres);
    EXPECT_EQ(DockerDatabaseCandidate::detectDatabaseType("x", "dpage/pgadmin4", {}), std::nullopt);
    EXPECT_EQ(DockerDatabaseCandidate::detectDatabaseType("pgadmin", "x", postgresPort), std::nullopt);
    EXPECT_EQ(DockerDatabaseCandidate::detectDatabaseType("x", "mariadb:11", {}), DatabaseType::mysql);
    EXPECT_EQ(DockerDatabaseCandidate::hostPort(DatabaseType::postgres, {{"5432/tcp", {DockerInspectPortBinding{QString()}}}}),
              std::nullopt);
    // Only a port number may enter the candidate's URL.
    for (const char *port : {"54AA32", "5432/db?sslmode=disable", "0", "65536", "+5432", "٥٤٣٢"})
        EXPECT_EQ(DockerDatabaseCandidate::hostPort(
                      DatabaseType::postgres, {{"5432/tcp", {DockerInspectPortBinding{QString::fromUtf8(port)}}}}),
                  std::nullopt)
            << port;
    EXPECT_EQ(DockerDatabaseCandidate::hostPort(DatabaseType::postgres, postgresPort), QString("5432"));

    const auto environment = DockerDatabaseCandidate::parseEnvironment(QStringList{"A=1", "FLAGS=a=b", "BARE", "A=2"});
    EXPECT_EQ(environment.value("FLAGS"), "a=b");
    EXPECT_EQ(environment.value("A"), "2");
    EXPECT_FALSE(environment.contains("BARE"));

    DockerDatabaseCandidate candidate;
    candidate.databaseType = DatabaseType::postgres;
    const std::pair<QString, QString> names[] = {
        {"shop-postgres-1", "shop"}, {"analytics-pg", "analytics"}, {"postgres", "postgres"}, {"_pg_1", "_pg_1"}};
    for (const auto &[name, display] : names) {
        candidate.containerName = name;
        EXPECT_EQ(candidate.displayName(), display);
    }

    DockerInspectContainer mysqlEmptyPassword;
    mysqlEmptyPassword.id = "m";
    mysqlEmptyPassword.name = "/m";
    mysqlEmptyPassword.config = DockerInspectContainer::Config{QString("mysql:8"),
                                                                QStringList{"MYSQL_USER=u", "MYSQL_PASSWORD=", "MYSQL_ROOT_PASSWORD=r"}};
    mysqlEmptyPassword.networkPorts = DockerPortMap{{"3306/tcp", {DockerInspectPortBinding{QString("3306")}}}};
    const auto made = DockerDatabaseCandidate::makeCandidate(mysqlEmptyPassword);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->password, "");
    EXPECT_EQ(made->connectionURL(), "mysql://u@localhost:3306");

    // The database name stays one segment, so MySQL reads all of it.
    mysqlEmptyPassword.config->env = QStringList{"MYSQL_USER=u", "MYSQL_DATABASE=billing/2024"};
    EXPECT_EQ(DockerDatabaseCandidate::makeCandidate(mysqlEmptyPassword)->connectionURL(),
              "mysql://u@localhost:3306/billing%2F2024");

    // An empty database variable means the image's default database.
    DockerInspectContainer postgresEmptyDatabase = mysqlEmptyPassword;
    postgresEmptyDatabase.config = DockerInspectContainer::Config{QString("postgres"), QStringList{"POSTGRES_DB="}};
    postgresEmptyDatabase.networkPorts = DockerPortMap{{"5432/tcp", {DockerInspectPortBinding{QString("5432")}}}};
    EXPECT_EQ(DockerDatabaseCandidate::makeCandidate(postgresEmptyDatabase)->connectionURL(),
              "postgresql://postgres@localhost:5432/postgres");

    EXPECT_FALSE(DockerInspectContainer::decodeArray("not json"));
    EXPECT_FALSE(DockerInspectContainer::decodeArray(R"([{"Name": "/x"}])"));
    EXPECT_FALSE(DockerInspectContainer::decodeArray(R"([{"Id": "a", "State": {"Running": "yes"}}])"));
}

// A docker client stand-in: prints recorded output, or the daemon's real error texts.
class FakeDockerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(docker.folder.isValid());
        docker.setInspectOutput(fixture("docker-inspect.json"));
    }
    void setMode(const char *mode) { docker.setMode(mode); }
    QStringList calls() { return docker.calls(); }
    DockerContainerDiscoveryService service() { return docker.service(); }

    ScriptedDocker docker;
    QTemporaryDir &folder = docker.folder;
};

TEST_F(FakeDockerTest, DiscoversCandidatesWithTwoCommands)
{
    DockerContainerDiscoveryService discovery = service();
    discovery.setSocketPath(folder.filePath("no-socket"));
    const QList<DockerDatabaseCandidate> candidates = discovery.discoverCandidatesNow();
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates.first().containerName, "shop-postgres-1");
    EXPECT_EQ(calls(), (QStringList{"|context inspect --format {{.Endpoints.docker.Host}}", "|ps -a --format {{.ID}}",
                                    "|context inspect --format {{.Endpoints.docker.Host}}",
                                    "|inspect -- 5c1f0e8a2b7d 9a8b7c6d5e4f 00aa11bb22cc"}));
}

TEST_F(FakeDockerTest, ContainerIdsAreNeverReadAsOptions)
{
    setMode("dashed");
    DockerContainerDiscoveryService discovery = service();
    discovery.setSocketPath(folder.filePath("no-socket"));
    EXPECT_EQ(discovery.discoverCandidatesNow().size(), 3);
    EXPECT_EQ(calls().last(), "|inspect -- --format={{.Config}} -f 5c1f0e8a2b7d");
}

TEST_F(FakeDockerTest, EnvironmentSocketAndAsyncForm)
{
    std::optional<ScopedEnvironmentVariable> remoteHost(std::in_place, "DOCKER_HOST", QByteArray("tcp://10.0.0.5:2375"));
    DockerContainerDiscoveryService discovery = service();
    QFuture<QList<DockerDatabaseCandidate>> future = discovery.discoverCandidates();
    future.waitForFinished();
    EXPECT_EQ(future.result().size(), 3);
    EXPECT_EQ(calls().first(), "tcp://10.0.0.5:2375|ps -a --format {{.ID}}");
    remoteHost.reset();

    QFile::link(folder.filePath("real.sock"), folder.filePath("docker.sock"));
    discovery.setSocketPath(folder.filePath("docker.sock"));
    EXPECT_EQ(discovery.dockerEnvironment(folder.filePath("docker")).value("DOCKER_HOST"),
              "unix://" + folder.filePath("real.sock"));
}

TEST_F(FakeDockerTest, FailuresAreClassified)
{
    const std::pair<const char *, DockerContainerDiscoveryError::Kind> cases[] = {
        {"down", DockerContainerDiscoveryError::Kind::dockerUnavailable},
        {"denied", DockerContainerDiscoveryError::Kind::sandboxPermissionDenied},
        {"other", DockerContainerDiscoveryError::Kind::commandFailed},
    };
    for (const auto &[mode, kind] : cases) {
        setMode(mode);
        try {
            service().discoverCandidatesNow();
            ADD_FAILURE() << mode << " did not fail";
        } catch (const DockerContainerDiscoveryError &error) {
            EXPECT_EQ(error.kind(), kind) << mode;
            if (kind == DockerContainerDiscoveryError::Kind::commandFailed) {
                EXPECT_EQ(error.status(), 3);
                EXPECT_EQ(error.description(), "Error response from daemon: no such object\nsecond line\n");
            }
            if (kind == DockerContainerDiscoveryError::Kind::sandboxPermissionDenied) {
                EXPECT_TRUE(error.description().contains("docker"));
            }
        }
    }
    setMode("empty");
    EXPECT_TRUE(service().discoverCandidatesNow().isEmpty());
    EXPECT_FALSE(calls().last().startsWith("|inspect"));
    setMode("garbage");
    EXPECT_TRUE(service().discoverCandidatesNow().isEmpty());
}

TEST_F(FakeDockerTest, MissingClientAndSilentClient)
{
    QTemporaryDir empty;
    try {
        DockerContainerDiscoveryService(QStringList{empty.path()}).discoverCandidatesNow();
        ADD_FAILURE() << "found a client in an empty folder";
    } catch (const DockerContainerDiscoveryError &error) {
        EXPECT_EQ(error.kind(), DockerContainerDiscoveryError::Kind::dockerUnavailable);
    }
    EXPECT_TRUE(calls().isEmpty());

    setMode("hang");
    DockerContainerDiscoveryService slow(QStringList{folder.path()}, std::chrono::milliseconds(800));
    QElapsedTimer timer;
    timer.start();
    try {
        slow.discoverCandidatesNow();
        ADD_FAILURE() << "a silent client was not stopped";
    } catch (const DockerContainerDiscoveryError &error) {
        EXPECT_EQ(error.kind(), DockerContainerDiscoveryError::Kind::timedOut);
    }
    EXPECT_LT(timer.elapsed(), 5000);

    // The application's own limit waits for a busy daemon that answers late.
    setMode("slow");
    EXPECT_EQ(service().discoverCandidatesNow().size(), 3);
}

} // namespace
