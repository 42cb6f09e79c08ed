#pragma once

#include "model/DatabaseType.h"
#include "model/notebook/NotebookKinds.h"

#include <QColor>

// The colours of the home screen's badges, cards and invitation artwork. The environment, kind and
// status colours look the same in both appearances; the card surfaces follow the appearance.
class WorkspaceColors {
public:
    static QColor environment(ConnectionEnvironment environment);
    // The outline's share of the environment colour: production stands out a little more.
    static qreal environmentOutlineOpacity(ConnectionEnvironment environment);
    // The square tile behind a database kind's logo.
    static QColor databaseTile(DatabaseType type);
    // The logo over it: white, or a deep blue on the near-white SQLite tile.
    static QColor databaseLogo(DatabaseType type);
    static QColor notebookStatus(NotebookStatus status);
    static QColor notebookIconFill();

    // A recent card's fill and outline, at rest or under the pointer.
    static QColor cardFill(bool dark, bool hovered);
    static QColor cardStroke(bool dark, bool hovered);
    static QColor cardShadow(bool hovered);
    // The empty state's tile border.
    static QColor emptyStateTileBorder(bool dark);
    static QColor emptyStateTileShadow();

    // The invitation's hero band: a warm gradient, a peach glow and the greeting, in both appearances.
    static QColor heroGradientTop();
    static QColor heroGradientBottom();
    static QColor heroGlow();
    static QColor heroGreeting();
    static QColor promptCardShadow();
};
