/*
 * Lays out a fixed-width column, centred between equal top and bottom margins, with a painted row
 * of database tiles, a title, a wrapping message and a button. The tiles are one custom-painted
 * widget, not child widgets, so their overlap is decided purely by drawing order. The only way out
 * is the button, which calls the owner's callback if one is set.
 */
#include "ui/home/WorkspaceEmptyState.h"

#include "ui/home/WorkspaceBadges.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WorkspaceColors.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int tileSide = 44;
constexpr int tileOverlap = 10;

// The row of kind tiles, each tucked 10 points under its left neighbour.
class DatabaseTilesRow : public QWidget {
public:
    DatabaseTilesRow(QList<DatabaseType> types, QWidget *parent) : QWidget(parent), m_types(std::move(types))
    {
        const int count = int(m_types.size());
        // Each tile after the first adds 34 points: five tiles take 5 * 44 - 4 * 10 = 180, plus 8
        // for the margins, so 188 by 52. The margins leave room for the shadow, which would
        // otherwise be clipped at the widget's edge.
        setFixedSize(count * tileSide - (count - 1) * tileOverlap + 8, tileSide + 8);
        setAccessibleName(tr("Supported databases"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        // Right to left, so each earlier tile is drawn over the later one.
        for (int i = int(m_types.size()) - 1; i >= 0; --i) {
            // Starts 4 points in and steps by 34, so five tiles begin at 4, 38, 72, 106 and 140;
            // the last ends at 184, leaving 4 points on the right.
            const QRectF tile(4 + i * (tileSide - tileOverlap), 2, tileSide, tileSide);
            painter.setPen(Qt::NoPen);
            painter.setBrush(WorkspaceColors::emptyStateTileShadow());
            // The shadow is the tile moved 2 down and grown by 1 on each side: the tile spans 2 to
            // 46 vertically, the shadow 3 to 49, within the height of 52. Its radius grows by the
            // same 1, from 14 to 15.
            painter.drawRoundedRect(tile.translated(0, 2).adjusted(-1, -1, 1, 1), 15, 15);
            WorkspaceIcons::paintDatabaseTile(painter, tile, 14, 26, m_types.at(i));
            painter.setPen(QPen(WorkspaceColors::emptyStateTileBorder(dark), 1));
            painter.setBrush(Qt::NoBrush);
            // Half a point inside, so the 1-wide border stays on the tile; the radius shrinks by
            // the same half, from 14 to 13.5, to follow its corner.
            painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
        }
    }

private:
    QList<DatabaseType> m_types;
};

} // namespace

QList<DatabaseType> WorkspaceEmptyState::defaultSupportedTypes()
{
    // The order is also the stacking order, and the row's width follows from the count.
    return {DatabaseType::postgres, DatabaseType::mysql, DatabaseType::sqlite, DatabaseType::mongodb,
            DatabaseType::convex};
}

WorkspaceEmptyState::WorkspaceEmptyState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WorkspaceEmptyState"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 56, 0, 56);
    auto *column = new QWidget(this);
    // The column keeps its width so the message wraps to the lines it needs.
    column->setFixedWidth(440);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(28);
    layout->addWidget(new DatabaseTilesRow(defaultSupportedTypes(), column), 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = new QLabel(tr("Connect your first database"), column);
    title->setFont(ViewStyle::font(18, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    auto *message = new QLabel(tr("Add a connection to browse tables, run queries, and use AI with your data."), column);
    message->setObjectName(QStringLiteral("WorkspaceEmptyStateMessage"));
    message->setFont(ViewStyle::font(13));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    message->setProperty("secondaryText", true);
    // The page's layout asks the column's height at the page's width, where the message takes fewer
    // lines than in the column: its height at the column's width holds every line.
    message->setMinimumHeight(message->heightForWidth(column->width()));
    texts->addWidget(title);
    texts->addWidget(message);
    layout->addLayout(texts);

    m_button = new StyledButton(ButtonStyle::PillPrimaryButtonStyle, tr("New Connection"), column);
    m_button->setObjectName(QStringLiteral("EmptyStateNewConnectionButton"));
    m_button->setAccessibleName(tr("New Connection"));
    // The callback is looked up at the click, so the owner can set it after construction; without
    // one the click does nothing.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (onCreateConnection)
            onCreateConnection();
    });
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    outer->addWidget(column, 0, Qt::AlignHCenter);
}
