#pragma once

#include <QString>
#include <QTemporaryDir>

// A tmpfs of a few megabytes mounted on a folder of the test's own, which the test fills to its
// last byte and empties again: writes there fail as on a full disk. Mounting needs the right to
// mount (root); without it the test cannot run, as without its server.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty when the disk is mounted; otherwise why it is not.
    QString error() const { return m_error; }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Writes a filler file until nothing more fits; false when the disk never filled.
    bool fill();
    // Removes the filler.
    void makeRoom();

private:
    QTemporaryDir m_folder;
    QString m_error;
    bool m_mounted = false;
};

// Use at the top of a test body: yields the mounted disk or ends the test (skip, or fail under CI).
#define TAVO_REQUIRE_SMALL_DISK(var, bytes)                                                         \
    SmallDisk var(bytes);                                                                            \
    if (!var.error().isEmpty()) {                                                                    \
        if (TestServers::runningUnderCI())                                                           \
            FAIL() << "no small disk to fill: " << var.error().toStdString();                       \
        GTEST_SKIP() << "no small disk to fill: " << var.error().toStdString();                     \
    }
