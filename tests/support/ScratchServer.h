#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL or MariaDB server of one test's own, in a temporary folder on a free loopback
// port, that the test may stop and start again (the shared servers of scripts/test-servers serve
// tests running side by side, so they never go down). User "tavo", no password.
class ScratchServer {
public:
    enum class Kind { postgres, mariadb };

    explicit ScratchServer(Kind kind);
    ~ScratchServer();
    ScratchServer(const ScratchServer &) = delete;
    ScratchServer &operator=(const ScratchServer &) = delete;

    // Empty when the server is running; otherwise what went wrong.
    QString start();
    void stop();

    int port() const { return m_port; }
    // An address for the engine's driver, naming the given database.
    QString url(const QString &database) const;

private:
    QString run(const QStringList &command, int timeoutMs = 120000) const;
    QStringList asServerUser(const QStringList &command) const;
    QString initialize();
    // MariaDB clears the leftover temporary tables of its temporary folder as it starts, so
    // servers sharing /tmp remove each other's: each has a folder of its own.
    QString temporaryFolder() const { return m_folder.filePath(QStringLiteral("tmp")); }

    Kind m_kind;
    QTemporaryDir m_folder;
    int m_port = 0;
    bool m_initialized = false;
    std::unique_ptr<QProcess> m_mariadb;
};
