/*
 * Builds and paints the outlined tags and the square icons of the home lists. A tag is a plain
 * value of text and two colours: a factory picks them, size() measures the text, and paint() draws
 * into exactly that size, so a caller can lay out first and draw later. Icons are painted straight
 * onto the caller's painter, except that database icons go through the shared pixmap cache, as
 * their logo, tile and optional grey pass would otherwise be redone at each paint.
 */
#include "ui/home/WorkspaceBadges.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "ui/home/WorkspaceItem.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WorkspaceColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {

constexpr qreal tagPaddingX = 8;
constexpr qreal tagPaddingY = 3;
constexpr qreal tagRadius = 7;

QPixmap toGrayscale(const QPixmap &pixmap)
{
    // Format_ARGB32 keeps colour and alpha unmultiplied, so the grey value can be written beside
    // the old alpha without rescaling; soft edges stay soft.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int gray = qGray(line[x]);
            line[x] = qRgba(gray, gray, gray, qAlpha(line[x]));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    // Keeps the logical size: a 56-pixel icon at ratio 2 still counts as 28 points wide.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

} // namespace

WorkspaceTag WorkspaceTag::environment(ConnectionEnvironment environment)
{
    const QColor color = WorkspaceColors::environment(environment);
    return {rawValue(environment), color,
            SystemColors::withOpacity(color, WorkspaceColors::environmentOutlineOpacity(environment))};
}

WorkspaceTag WorkspaceTag::notebookStatus(NotebookStatus status)
{
    const QColor color = WorkspaceColors::notebookStatus(status);
    return {rawValue(status), color, SystemColors::withOpacity(color, 0.75)};
}

WorkspaceTag WorkspaceTag::container(bool dark)
{
    const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
    return {QStringLiteral("Docker"), accent, SystemColors::withOpacity(accent, 0.82)};
}

WorkspaceTag WorkspaceTag::stoppedContainer(bool dark)
{
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    return {QStringLiteral("Stopped"), secondary, SystemColors::withOpacity(secondary, 0.5)};
}

std::optional<WorkspaceTag> WorkspaceTag::forItem(const WorkspaceItem &item, bool containerBacked, bool stopped,
                                                  bool dark)
{
    // A notebook returns here whatever the two flags say. For connections the order of the tests
    // is the priority: a stopped container shows "Stopped" even when containerBacked is set as
    // well, and the environment shows only when neither flag is set.
    if (!item.isConnection())
        return notebookStatus(item.notebookRecord()->status());
    if (stopped)
        return stoppedContainer(dark);
    if (containerBacked)
        return container(dark);
    if (const std::optional<ConnectionEnvironment> environment = item.connectionRecord()->environment())
        return WorkspaceTag::environment(*environment);
    return std::nullopt;
}

QFont WorkspaceTag::font()
{
    QFont font = ViewStyle::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSizeF WorkspaceTag::size() const
{
    // Measured with the same font() that paint() sets; if the two differed, the text would no
    // longer fit its outline.
    const QFontMetricsF metrics(font());
    return {metrics.horizontalAdvance(text) + 2 * tagPaddingX, metrics.height() + 2 * tagPaddingY};
}

void WorkspaceTag::paint(QPainter &painter, const QPointF &topLeft) const
{
    const QRectF rect(topLeft, size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(outlineColor, 1);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // A 1-wide pen straddles its path, so the path is drawn half a unit inside and the whole
    // stroke stays within size().
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), tagRadius, tagRadius);
    painter.setFont(font());
    painter.setPen(textColor);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

namespace WorkspaceIcons {

QString logoAsset(DatabaseType type)
{
    return type == DatabaseType::mysql ? QStringLiteral("mysql.white") : rawValue(type).toLower();
}

void paintDatabaseTile(QPainter &painter, const QRectF &tile, qreal cornerRadius, qreal logoSide, DatabaseType type)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(WorkspaceColors::databaseTile(type));
    painter.drawRoundedRect(tile, cornerRadius, cornerRadius);
    // The logo is requested for the device's pixel ratio, so it stays sharp on a dense screen.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap logo = SymbolImage::pixmap(logoAsset(type), int(logoSide), WorkspaceColors::databaseLogo(type), ratio);
    if (!logo.isNull()) {
        // The target is in logical units, centred on the tile, while the source rectangle is in
        // the pixmap's own pixels.
        const QRectF target(tile.center() - QPointF(logoSide / 2, logoSide / 2), QSizeF(logoSide, logoSide));
        painter.drawPixmap(target, logo, QRectF(logo.rect()));
    }
    painter.restore();
}

void paintDatabaseType(QPainter &painter, const QPointF &topLeft, DatabaseType type, bool grayscale)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key must hold everything that changes the picture. The ratio belongs in it because
    // windows on screens of different density need pixmaps of different pixel sizes.
    const QString key = QStringLiteral("workspace-icon:%1:%2:%3").arg(rawValue(type)).arg(grayscale).arg(ratio);
    QPixmap icon;
    if (!QPixmapCache::find(key, &icon)) {
        // In device pixels: 28 at ratio 1.5 gives 42. With the ratio set on the pixmap, the
        // drawing below still uses 0 to 28.
        icon = QPixmap(QSize(side, side) * ratio);
        icon.setDevicePixelRatio(ratio);
        icon.fill(Qt::transparent);
        QPainter tilePainter(&icon);
        paintDatabaseTile(tilePainter, QRectF(0, 0, side, side), 8, 18, type);
        // Painting has to end before the pixmap is converted, copied into the cache or drawn.
        tilePainter.end();
        if (grayscale)
            icon = toGrayscale(icon);
        // The cache may drop the entry at any time; the next paint then misses and builds it
        // again.
        QPixmapCache::insert(key, icon);
    }
    painter.drawPixmap(QRectF(topLeft, QSizeF(side, side)), icon, QRectF(icon.rect()));
}

void paintNotebook(QPainter &painter, const QPointF &topLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(topLeft, QSizeF(side, side));
    painter.setPen(Qt::NoPen);
    painter.setBrush(WorkspaceColors::notebookIconFill());
    painter.drawRoundedRect(tile, 8, 8);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol =
        SymbolImage::pixmap(QStringLiteral("doc.text"), 15, SystemColors::color(NamedTint::white, false), ratio);
    // 7.5 is half the symbol's side of 15, which centres it on the tile. A null symbol leaves the
    // bare tile.
    if (!symbol.isNull())
        painter.drawPixmap(QRectF(tile.center() - QPointF(7.5, 7.5), QSizeF(15, 15)), symbol, QRectF(symbol.rect()));
    painter.restore();
}

} // namespace WorkspaceIcons
