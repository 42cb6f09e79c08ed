#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Where render tests leave their pictures for a person to look at: beside the test binary, so a
// run never depends on a folder outside its own build.
inline QString renderFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QDir().mkpath(folder);
    return folder;
}
