#pragma once

#include "model/DatabaseType.h"
#include "model/notebook/NotebookKinds.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;
class WorkspaceItem;

// The small outlined tags of the home lists: no fill, caption-2 semibold text padded 8 by 3, a
// rounded outline of radius 7.
struct WorkspaceTag {
    QString text;
    QColor textColor;
    QColor outlineColor;

    static WorkspaceTag environment(ConnectionEnvironment environment);
    static WorkspaceTag notebookStatus(NotebookStatus status);
    // "Docker" in the accent colour, "Stopped" in the secondary label colour.
    static WorkspaceTag container(bool dark);
    static WorkspaceTag stoppedContainer(bool dark);
    // The tag an item shows: the notebook's status; for a connection the stopped, then the
    // container, then the environment tag, or none.
    static std::optional<WorkspaceTag> forItem(const WorkspaceItem &item, bool containerBacked, bool stopped,
                                               bool dark);

    static QFont font();
    QSizeF size() const;
    void paint(QPainter &painter, const QPointF &topLeft) const;
};

// The 28-point icons of the home lists: a database kind's logo on its coloured tile, or the
// notebook's page symbol on its brown tile. Both look the same in either appearance.
namespace WorkspaceIcons {

inline constexpr int side = 28;
// "mysql.white" for MySQL, else the kind's lower-case raw value.
QString logoAsset(DatabaseType type);
// grayscale: the icon of a stopped container.
void paintDatabaseType(QPainter &painter, const QPointF &topLeft, DatabaseType type, bool grayscale);
void paintNotebook(QPainter &painter, const QPointF &topLeft);
// A tile of any size with the logo scaled in proportion (the empty state's 44-point tiles).
void paintDatabaseTile(QPainter &painter, const QRectF &tile, qreal cornerRadius, qreal logoSide, DatabaseType type);

} // namespace WorkspaceIcons
