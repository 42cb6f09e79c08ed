#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>

// Where render tests leave their pictures for a person to look at: beside the test binary, so a
// run never depends on a folder outside its own build.
inline QString renderFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QDir().mkpath(folder);
    return folder;
}

// How many colours a picture uses, sampling every other pixel: a blank or flat render has few.
inline int renderedColourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}
