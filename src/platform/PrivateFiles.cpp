#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr QFileDevice::Permission othersAccess[] = {QFileDevice::ReadGroup, QFileDevice::WriteGroup,
                                                    QFileDevice::ExeGroup,  QFileDevice::ReadOther,
                                                    QFileDevice::WriteOther, QFileDevice::ExeOther};

} // namespace

bool PrivateFiles::restrict(const QString &path)
{
    return restrict(QFileInfo(path));
}

bool PrivateFiles::restrict(const QFileInfo &info)
{
    if (!info.exists())
        return true;
    // One flag at a time: these come from the one status read, where asking for all the
    // permissions would also ask the system whether this user may read, write and run it.
    if (std::none_of(std::begin(othersAccess), std::end(othersAccess),
                     [&](QFileDevice::Permission flag) { return info.permission(flag); }))
        return true;
    return QFile::setPermissions(info.filePath(), info.isDir() ? folderMode : fileMode);
}

bool PrivateFiles::isPrivateFolder(const QString &path)
{
    struct stat status {};
    // Cleaned: a trailing "/" would have the status read follow a link.
    if (path.isEmpty() || ::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

bool PrivateFiles::makeFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString current = folder; !QFileInfo::exists(current);) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &created : std::as_const(missing)) {
        // Another process may have made it meanwhile; what counts is that it is a folder.
        if (!QDir().mkdir(created, folderMode) && !QFileInfo(created).isDir())
            return false;
    }
    return QFileInfo(folder).isDir();
}

bool PrivateFiles::makeFile(const QString &path)
{
    QFile file(path);
    if (file.exists())
        return restrict(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, fileMode))
        return true;
    return file.exists() && restrict(path);
}
