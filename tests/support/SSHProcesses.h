#pragma once

#include <QDir>
#include <QFile>
#include <QList>

// The ssh processes of the test program, for tests that end a tunnel from outside or check that
// none is left behind.

// A process of that id is running ssh (an ended one is gone, or has become another program).
inline bool runsSSH(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("ssh");
}

// The ssh processes this test program started.
inline QList<qint64> childSSHProcesses()
{
    QList<qint64> found;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty() && runsSSH(pid.trimmed().toLongLong()))
                found.append(pid.trimmed().toLongLong());
        }
    }
    return found;
}
