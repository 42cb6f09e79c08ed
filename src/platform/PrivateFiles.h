#pragma once

#include <QFileDevice>
#include <QFileInfo>
#include <QString>

// Files and folders only the user may read: the store and the settings describe every saved
// connection. New ones are created so from the start; ones found wider are tightened.
namespace PrivateFiles {

inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions folderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder and its missing parents as 0700. Folders that exist are left as they are:
// a caller may name a shared one; restrict() tightens the application's own.
bool makeFolder(const QString &path);
// Creates an empty 0600 file when none exists; tightens an existing one.
bool makeFile(const QString &path);
// Tightens an existing file to 0600 or folder to 0700 when group or others have any access.
// A path that does not exist counts as done.
bool restrict(const QString &path);
// The same for a path whose status the caller has already read.
bool restrict(const QFileInfo &info);
// Whether the path is a folder, not a link to one, that this user owns and only this user may
// enter (0700): what another account cannot put a file into nor read one from.
bool isPrivateFolder(const QString &path);

} // namespace PrivateFiles
