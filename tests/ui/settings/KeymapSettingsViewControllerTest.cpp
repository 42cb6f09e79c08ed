/*
 * Checks the keymap settings page from its widget tree, its geometry and its rendered pixels.
 * Widgets are found by object name, then compared with the table from keymapShortcutSections() and
 * with titles, row counts and metrics written out in the tests. sectionViews() and cardContents()
 * read the layouts, so they report the order in which things are placed. Tests that depend on
 * sizes or pixels show the controller and call settle() before they measure.
 */
#include "ui/settings/KeymapSettingsViewController.h"

#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/settings/KeymapShortcutBadge.h"
#include "ui/settings/KeymapShortcuts.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Layout items that hold no widget, such as spacers, return null from widget() and are skipped, so
// the result contains the section widgets alone.
QList<QWidget *> sectionViews(const KeymapSettingsViewController &controller)
{
    QList<QWidget *> sections;
    QVBoxLayout *stack = controller.contentStackView();
    for (int i = 0; i < stack->count(); ++i)
        if (QWidget *widget = stack->itemAt(i)->widget())
            sections.append(widget);
    return sections;
}

// The widgets of the card in layout order, by object name.
QStringList cardContents(QWidget *section)
{
    // A section without a card gives an empty list, which makes the caller's comparison fail
    // instead of dereferencing null.
    auto *card = section->findChild<QWidget *>(QStringLiteral("KeymapSectionCard"));
    if (!card)
        return {};
    QStringList names;
    QLayout *rows = card->layout();
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget *widget = rows->itemAt(i)->widget())
            names.append(widget->objectName());
    return names;
}

} // namespace

TEST(KeymapSettingsViewController, OneCardPerSectionWithHairlinesOnlyBetweenRows)
{
    KeymapSettingsViewController controller;
    const QList<QWidget *> sections = sectionViews(controller);
    const QList<KeymapShortcutSection> &table = keymapShortcutSections();
    // Has to stop the test on a mismatch, because the loop indexes the table with the section's
    // position.
    ASSERT_EQ(sections.size(), table.size());
    // Titles and row counts are written out here, so removing a row from the table fails the test
    // even though page and table would still agree.
    const struct {
        const char *title;
        int rows;
    } expected[] = {{"Query Execution", 2}, {"Data Table", 5}, {"Navigation", 12}, {"View", 3}, {"AI", 1}};
    for (int s = 0; s < sections.size(); ++s) {
        SCOPED_TRACE(expected[s].title);
        QWidget *section = sections.at(s);
        auto *title = section->findChild<QLabel *>(QStringLiteral("KeymapSectionTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QLatin1String(expected[s].title));
        EXPECT_EQ(title->font().pixelSize(), 13);
        EXPECT_EQ(title->font().weight(), QFont::DemiBold);
        // Row, hairline, row, ... : never a hairline first, last or twice in a row.
        QStringList layoutOrder;
        // Three rows give row, separator, row, separator, row; the single row of "AI" gives no
        // separator at all.
        for (int r = 0; r < expected[s].rows; ++r) {
            if (r > 0)
                layoutOrder.append(QStringLiteral("KeymapRowSeparator"));
            layoutOrder.append(QStringLiteral("KeymapRow"));
        }
        EXPECT_EQ(cardContents(section), layoutOrder);
        // Each entry's whole shortcut text in one badge, in the table's order.
        QStringList badges;
        QStringList actions;
        // Collects every badge in a row, so a shortcut split over two badges would make the list
        // longer than the table's and fail the comparison.
        for (QWidget *row : section->findChildren<QWidget *>(QStringLiteral("KeymapRow"))) {
            for (auto *badge : row->findChildren<KeymapShortcutBadge *>())
                badges.append(badge->text());
            actions.append(row->findChild<QLabel *>(QStringLiteral("KeymapAction"))->text());
        }
        QStringList tableShortcuts;
        QStringList tableActions;
        for (const KeymapShortcutItem &item : table.at(s).items) {
            tableShortcuts.append(item.shortcut);
            tableActions.append(item.action);
        }
        EXPECT_EQ(badges, tableShortcuts);
        EXPECT_EQ(actions, tableActions);
    }
    // Alternatives stay together in one badge.
    const QList<KeymapShortcutBadge *> all = controller.findChildren<KeymapShortcutBadge *>();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto *b) { return b->text().contains(QLatin1String(" or ")); }), 2);
}

TEST(KeymapSettingsViewController, MetricsOfTheColumnRowsAndBadges)
{
    KeymapSettingsViewController controller;
    QVBoxLayout *stack = controller.contentStackView();
    EXPECT_EQ(stack->contentsMargins(), QMargins(20, 20, 20, 20));
    EXPECT_EQ(stack->spacing(), 20);
    EXPECT_EQ(controller.scrollView()->widget(), controller.documentView());
    EXPECT_EQ(controller.scrollView()->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(controller.scrollView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The row is created without a parent, so nothing else deletes it; the unique_ptr on the next
    // line takes ownership.
    QWidget *row = KeymapSettingsViewController::makeRow(QStringLiteral("Refresh"), QStringLiteral("Ctrl+R"));
    std::unique_ptr<QWidget> owner(row);
    auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(14, 10, 14, 10));
    EXPECT_EQ(layout->spacing(), 12);
    auto *action = row->findChild<QLabel *>(QStringLiteral("KeymapAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->font().pixelSize(), 13);
    auto *badge = row->findChild<KeymapShortcutBadge *>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->font().pixelSize(), 12);
    EXPECT_EQ(badge->font().weight(), QFont::Medium);
    // QFontInfo describes the font actually matched on this system, while QFont itself returns
    // only what was requested.
    EXPECT_TRUE(QFontInfo(badge->font()).fixedPitch());
    EXPECT_EQ(badge->contentsMargins(), QMargins(8, 4, 8, 4));
    // Order: the action, the flexible gap, the badge.
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget(), action);
    EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(2)->widget(), badge);
}

TEST(KeymapSettingsViewController, NarrowWidthTruncatesTheActionAndKeepsTheBadgeWhole)
{
    KeymapSettingsViewController controller;
    // At 330 wide, the column's insets of 20 and the row's margins of 14 on both sides leave at
    // most 262 for the action, the gap and the badge, too little for the longest pairs.
    controller.resize(330, 400);
    controller.show();
    // Widths and positions are valid only once the layouts have run, so this comes before any
    // measurement.
    settle();
    // The document follows the viewport's width: no sideways scrolling.
    EXPECT_EQ(controller.documentView()->width(), controller.scrollView()->viewport()->width());
    EXPECT_FALSE(controller.scrollView()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(controller.scrollView()->verticalScrollBar()->isVisible()) << "the list is taller than 400 points";

    int truncated = 0;
    for (QWidget *row : controller.findChildren<QWidget *>(QStringLiteral("KeymapRow"))) {
        auto *action = row->findChild<QLabel *>(QStringLiteral("KeymapAction"));
        auto *badge = row->findChild<KeymapShortcutBadge *>();
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_EQ(badge->width(), badge->sizeHint().width()) << "the badge keeps its text whole";
        EXPECT_LE(badge->geometry().right(), row->contentsRect().right());
        // Both rectangles are in the row's coordinates, and 12 is the row's spacing.
        // QRect::right() is the last pixel inside: an action at 14 with width 100 ends at 113, so
        // the badge must start at 125 or later.
        EXPECT_LE(action->geometry().right() + 12, badge->geometry().left()) << "the action never runs under the badge";
        // A label narrower than its size hint cannot show its full text, which is what counts as
        // truncated here.
        if (action->width() < action->sizeHint().width())
            ++truncated;
    }
    // "Previous Tab" and "Next Tab" beside their two-alternative badges give way.
    EXPECT_GE(truncated, 2);
    // Every section fills the column inside its insets.
    for (QWidget *section : sectionViews(controller))
        EXPECT_EQ(section->width(), controller.documentView()->width() - 40);
}

TEST(KeymapSettingsViewController, RendersInLightAndDark)
{
    const QString folder = renderFolder();
    for (const bool dark : {false, true}) {
        // Everything is built anew in each pass, and the appearance is set before the controller
        // exists. The controller is declared last, so it is destroyed before the services.
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        KeymapSettingsViewController controller;
        // Makes the controller fill its own background from the palette, so the area around the
        // cards has a colour to test.
        controller.setAutoFillBackground(true);
        controller.resize(560, 520);
        controller.show();
        settle();
        const QImage image = controller.grab().toImage();
        // The window behind the cards and a card follow the appearance.
        EXPECT_EQ(qGray(image.pixel(6, image.height() - 6)) < 110, dark);
        QWidget *card = controller.findChild<QWidget *>(QStringLiteral("KeymapSectionCard"));
        ASSERT_NE(card, nullptr);
        // Three pixels below the card's top edge is inside the first row's top margin of 10, so no
        // text is hit. mapTo() converts the point to the controller's coordinates, which are those
        // of the grabbed image.
        const QPoint inside = card->mapTo(&controller, QPoint(card->width() / 2, 3));
        EXPECT_EQ(image.pixelColor(inside), SystemColors::color(SystemColor::controlBackground, dark)) << dark;
        EXPECT_TRUE(image.save(folder + QStringLiteral("/keymap-cards-%1.png").arg(dark ? "dark" : "light")));
    }
}
