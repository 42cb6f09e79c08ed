/*
 * Loads a symbol's SVG, recolours its text, renders it at the requested pixel density and keeps
 * the pixmap under the parameters that shaped it.
 */
#include "ui/kit/SymbolImage.h"

#include "platform/SymbolIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

struct CacheKey {
    QString symbolName;
    int size;
    QRgb tint;
    qreal devicePixelRatio;
    bool operator==(const CacheKey &other) const = default;
};

// Covers the same fields as the equality, so equal keys hash alike.
size_t qHash(const CacheKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.symbolName, key.size, key.tint, key.devicePixelRatio);
}

// Tints change with the appearance, so the set of live keys stays small; the bound only guards
// against callers that compute tints.
constexpr qsizetype cacheLimit = 4096;

QHash<CacheKey, QPixmap> &cache()
{
    static QHash<CacheKey, QPixmap> pixmaps;
    return pixmaps;
}

QPixmap render(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio)
{
    QFile file(SymbolIcons::resourcePath(symbolName));
    if (size <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // Tabler icons stroke with currentColor; tinting is a text substitution.
    svg.replace("currentColor", tint.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // The pixmap is allocated in device pixels: size 16 at ratio 2 gives 32 by 32, which still
    // draws as 16 by 16.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The substituted colour text holds just red, green and blue, so the tint's alpha is applied
    // here.
    painter.setOpacity(tint.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return result;
}

} // namespace

bool SymbolImage::exists(const QString &symbolName)
{
    const QString path = SymbolIcons::resourcePath(symbolName);
    return !path.isEmpty() && QFile::exists(path);
}

QPixmap SymbolImage::pixmap(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio)
{
    const CacheKey key{symbolName, size, tint.rgba(), devicePixelRatio};
    auto &pixmaps = cache();
    if (const auto found = pixmaps.constFind(key); found != pixmaps.constEnd())
        return *found;
    // A full cache is emptied whole; symbols still in use are rendered again on their next draw.
    if (pixmaps.size() >= cacheLimit)
        pixmaps.clear();
    const QPixmap result = render(symbolName, size, tint, devicePixelRatio);
    // A null result is kept too, so a symbol that failed to load is not tried again until the
    // cache is cleared.
    pixmaps.insert(key, result);
    return result;
}

QIcon SymbolImage::icon(const QString &symbolName, int size, const QColor &tint)
{
    QIcon icon;
    // One pixmap per ratio lets QIcon choose the sharper one on dense screens; failed renders are
    // left out.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pm = pixmap(symbolName, size, tint, ratio);
        if (!pm.isNull())
            icon.addPixmap(pm);
    }
    return icon;
}

void SymbolImage::clearCache()
{
    cache().clear();
}
