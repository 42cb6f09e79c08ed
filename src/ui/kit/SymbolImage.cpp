#include "ui/kit/SymbolImage.h"

#include "platform/SymbolIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

bool SymbolImage::exists(const QString &symbolName)
{
    const QString path = SymbolIcons::resourcePath(symbolName);
    return !path.isEmpty() && QFile::exists(path);
}

QPixmap SymbolImage::pixmap(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio)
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
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(tint.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return result;
}

QIcon SymbolImage::icon(const QString &symbolName, int size, const QColor &tint)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pm = pixmap(symbolName, size, tint, ratio);
        if (!pm.isNull())
            icon.addPixmap(pm);
    }
    return icon;
}
