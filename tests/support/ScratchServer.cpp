/*
 * Runs a throwaway PostgreSQL or MariaDB server through the engines' own command-line tools.
 * start() fills the data folder on its first call, then launches the server on the port chosen at
 * construction; stop() leaves folder and port alone, so a later start() finds the same data at the
 * same address. Failures travel as text, an empty string meaning success. PostgreSQL detaches and
 * is steered through pg_ctl, while MariaDB stays a child process held in m_mariadb.
 */
#include "support/ScratchServer.h"

#include <QDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString postgresBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Binding to port 0 lets the system pick an unused port, which getsockname reads back. The socket
// is closed again so that the server can bind that number itself. Gives 0 on failure.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

ScratchServer::ScratchServer(Kind kind) : m_kind(kind), m_port(freeLoopbackPort()) { }

// Runs before the members go, so the server is stopped before m_folder deletes its data.
ScratchServer::~ScratchServer()
{
    stop();
}

QStringList ScratchServer::asServerUser(const QStringList &command) const
{
    // The servers refuse to run as root, as scripts/test-servers knows too.
    if (geteuid() != 0)
        return command;
    // The -- ends runuser's own options, so later ones such as -D reach the server tool.
    return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")}
        + command;
}

// A command that cannot start, runs past timeoutMs, crashes or exits nonzero gives its command
// line and output as the failure text.
QString ScratchServer::run(const QStringList &command, int timeoutMs) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return command.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(process.readAll()) + process.errorString();
    return {};
}

QString ScratchServer::initialize()
{
    if (!m_folder.isValid())
        return QStringLiteral("no temporary folder");
    if (!QDir().mkpath(temporaryFolder()))
        return QStringLiteral("cannot make the server's temporary folder");
    // A temporary folder is open to its owner alone, so both must belong to nobody before a tool
    // runs as that user. The tool then creates the data folder itself.
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        for (const QString &folder : {m_folder.path(), temporaryFolder()})
            if (!nobody || ::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                return QStringLiteral("cannot hand the folder to nobody");
    }
    const QString data = m_folder.filePath(QStringLiteral("data"));
    if (m_kind == Kind::postgres) {
        return run(asServerUser({postgresBin + QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                                 QStringLiteral("tavo"), QStringLiteral("-A"), QStringLiteral("trust"),
                                 QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}));
    }
    // Normal authentication gives root an empty password, so the client in start() can log in as
    // root whichever system user runs the test.
    return run(asServerUser({QStringLiteral("mariadb-install-db"), QStringLiteral("--no-defaults"),
                             QStringLiteral("--datadir=") + data, QStringLiteral("--tmpdir=") + temporaryFolder(),
                             QStringLiteral("--auth-root-authentication-method=normal"),
                             QStringLiteral("--skip-test-db")}));
}

QString ScratchServer::start()
{
    if (!m_initialized) {
        if (const QString failure = initialize(); !failure.isEmpty())
            return failure;
    }
    const QString data = m_folder.filePath(QStringLiteral("data"));
    const QString socketFolder = m_folder.path();
    if (m_kind == Kind::postgres) {
        // Set ahead of pg_ctl, so stop() also tries to shut down a server whose start was reported
        // as failed.
        m_initialized = true;
        // With -w, pg_ctl returns once the server accepts connections or 60 seconds have passed,
        // well inside the 120 that run() allows. The string after -o goes to the server as its own
        // options.
        return run(asServerUser({postgresBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-l"),
                                 m_folder.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                                 QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                                 QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off")
                                     .arg(m_port)
                                     .arg(socketFolder),
                                 QStringLiteral("start")}));
    }

    const QString socket = m_folder.filePath(QStringLiteral("mysqld.sock"));
    const QStringList server = asServerUser(
        {QStringLiteral("/usr/sbin/mariadbd"), QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
         QStringLiteral("--socket=") + socket, QStringLiteral("--tmpdir=") + temporaryFolder(),
         QStringLiteral("--skip-networking=0"), QStringLiteral("--bind-address=127.0.0.1"),
         QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--skip-name-resolve"),
         QStringLiteral("--innodb-buffer-pool-size=16M"), QStringLiteral("--log-error=") + m_folder.filePath(QStringLiteral("server.log"))});
    m_mariadb = std::make_unique<QProcess>();
    m_mariadb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mariadb->start(server.first(), server.mid(1));
    if (!m_mariadb->waitForStarted(10000))
        return QStringLiteral("mariadbd did not start: ") + m_mariadb->errorString();
    // --no-defaults has to be the first option, and -e stands last so that each use appends its
    // SQL as the value.
    const QStringList client{QStringLiteral("mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                             QStringLiteral("-uroot"), QStringLiteral("-e")};
    QString failure;
    // A started process does not answer at once, so a trivial query is repeated until it succeeds:
    // 240 tries, 250 ms apart, make about 60 seconds plus the client's own time.
    for (int attempt = 0; attempt < 240; ++attempt) {
        failure = run(client + QStringList{QStringLiteral("SELECT 1")}, 10000);
        if (failure.isEmpty())
            break;
        if (m_mariadb->state() == QProcess::NotRunning)
            return QStringLiteral("mariadbd exited");
        QThread::msleep(250);
    }
    if (!failure.isEmpty())
        return failure;
    // On a restart the data folder already holds the user and database, and creating them again
    // would fail.
    if (m_initialized)
        return {};
    m_initialized = true;
    return run(client + QStringList{QStringLiteral(
                            "CREATE USER 'tavo'@'%'; GRANT ALL PRIVILEGES ON *.* TO 'tavo'@'%'; "
                            "CREATE DATABASE tavo_test; FLUSH PRIVILEGES;")});
}

void ScratchServer::stop()
{
    if (m_kind == Kind::postgres) {
        // Before the first start there is no data folder to name. A repeated stop merely makes
        // pg_ctl fail, and that result is dropped.
        if (m_initialized)
            run(asServerUser({postgresBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                              m_folder.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
                              QStringLiteral("-w"), QStringLiteral("stop")}));
        return;
    }
    if (m_mariadb && m_mariadb->state() != QProcess::NotRunning) {
        // runuser passes the signal on to the server, which shuts down cleanly.
        m_mariadb->terminate();
        if (!m_mariadb->waitForFinished(60000)) {
            m_mariadb->kill();
            m_mariadb->waitForFinished(5000);
        }
    }
    m_mariadb.reset();
}

QString ScratchServer::url(const QString &database) const
{
    // The scratch servers have no certificates.
    if (m_kind == Kind::postgres)
        return QStringLiteral("postgresql://tavo@127.0.0.1:%1/%2?sslmode=disable").arg(m_port).arg(database);
    return QStringLiteral("mysql://tavo@127.0.0.1:%1/%2?sslmode=disable").arg(m_port).arg(database);
}
