// Renders the application icon's drawing into the PNG sizes of the hicolor icon theme:
//   tavo_render_icon ICON.svg FOLDER SIZE...   writes FOLDER/<SIZE>x<SIZE>/apps/<name of ICON>.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exit code 2 means bad arguments and 1 means a file that could not be read or written. Sizes are
// handled one at a time, so the PNGs of earlier sizes stay on disk when a later one fails.
int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ICON.svg FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    // Must come before QGuiApplication is constructed, which loads the platform plugin;
    // "offscreen" needs no display server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString icon = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer(icon);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    // Only the last suffix is dropped: "a.b.svg" gives "a.b".
    const QString name = QFileInfo(icon).completeBaseName();
    for (int index = 3; index < argc; ++index) {
        bool number = false;
        const int size = QString::fromLatin1(argv[index]).toInt(&number);
        if (!number || size <= 0) {
            std::fprintf(stderr, "%s: %s is no size\n", argv[0], argv[index]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // The second arg() fills both %2 places: FOLDER "out" and size 48 give "out/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
