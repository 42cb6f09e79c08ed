/*
 * Checks a dropdown that shows a placeholder until one of its item titles is selected. Titles set
 * by the owner through setItems and selectTitle change what is shown without calling back, whereas
 * triggering an action of the menu from makeMenu both selects and reports. The static width and
 * truncation helpers are tested on plain numbers and font metrics, without a widget. The last test
 * goes through real input and looks for Qt's active popup.
 */
#include "ui/kit/StyledDropdown.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

TEST(StyledDropdown, KeepsASelectionOnlyWhileItIsAmongTheItems)
{
    std::vector<QString> chosen;
    StyledDropdown dropdown(QStringLiteral("Select schema"), [&](const QString &title) { chosen.push_back(title); });
    EXPECT_EQ(dropdown.shownText(), QStringLiteral("Select schema"));
    dropdown.setItems({QStringLiteral("public"), QStringLiteral("sales")});
    dropdown.selectTitle(QStringLiteral("sales"));
    EXPECT_EQ(dropdown.shownText(), QStringLiteral("sales"));
    // "sales" moves from the second place to the first and stays selected, so the selection
    // follows the title and not the index.
    dropdown.setItems({QStringLiteral("sales"), QStringLiteral("audit")});
    EXPECT_EQ(dropdown.selectedTitle(), QStringLiteral("sales"));
    // Only the capital letter differs, which is enough to drop the selection and bring the
    // placeholder back.
    dropdown.setItems({QStringLiteral("Sales")});
    EXPECT_FALSE(dropdown.selectedTitle()) << "the comparison is exact";
    EXPECT_EQ(dropdown.shownText(), QStringLiteral("Select schema"));
    EXPECT_TRUE(chosen.empty()) << "nothing the owner set is reported";
}

TEST(StyledDropdown, AChoiceIsShownAndReportedEvenWhenAlreadySelected)
{
    std::vector<QString> chosen;
    StyledDropdown dropdown(QStringLiteral("Select column"), [&](const QString &title) { chosen.push_back(title); });
    dropdown.resize(200, 28);
    dropdown.setItems({QStringLiteral("id"), QStringLiteral("amount")});
    // The first round picks "amount" while nothing is selected; the second picks it again when it
    // is already checked. Both must be reported, which is why two entries are expected below.
    for (int round = 0; round < 2; ++round) {
        // The caller owns the menu. A new one is made in each round because the check marks are
        // read from the selection when it is built.
        std::unique_ptr<QMenu> menu(dropdown.makeMenu());
        const QList<QAction *> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[1]->isChecked(), round == 1);
        EXPECT_EQ(actions[1]->toolTip(), QStringLiteral("amount"));
        actions[1]->trigger();
    }
    EXPECT_EQ(chosen, (std::vector<QString>{QStringLiteral("amount"), QStringLiteral("amount")}));
    EXPECT_EQ(dropdown.selectedTitle(), QStringLiteral("amount"));
}

TEST(StyledDropdown, MenuWidthsFollowTheControl)
{
    // Each row holds the control's width, the menu's width and the title's width. The menu is as
    // wide as the control but at least 130, and the title gets 34 less: 300 gives 300 and 266,
    // while 20, 100 and 110 all give 130 and 96.
    const int cases[][3] = {{100, 130, 96}, {300, 300, 266}, {20, 130, 96}, {110, 130, 96}};
    for (const auto &c : cases) {
        EXPECT_EQ(StyledDropdown::menuWidthFor(c[0]), c[1]) << c[0];
        EXPECT_EQ(StyledDropdown::titleWidthFor(c[0]), c[2]) << c[0];
    }
}

TEST(StyledDropdown, ShortensLongTitlesToTheLongestPrefixThatFits)
{
    QFont font;
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    const QString title = QStringLiteral("customer_lifetime_value_by_region");
    // A width that matches the title exactly counts as fitting, so nothing is cut.
    EXPECT_EQ(StyledDropdown::truncatedTitle(title, metrics.horizontalAdvance(title), font), title);
    for (const double width : {40.0, 80.0, 120.0}) {
        const QString shortened = StyledDropdown::truncatedTitle(title, width, font);
        ASSERT_TRUE(shortened.endsWith(ellipsis)) << width;
        // The ellipsis is a single QChar, so chopping one leaves just the kept prefix.
        const QString prefix = shortened.chopped(1);
        EXPECT_TRUE(title.startsWith(prefix)) << width;
        EXPECT_LE(metrics.horizontalAdvance(shortened), width) << width;
        // Adding the next character must overflow; without this check a needlessly short prefix
        // would pass too.
        EXPECT_GT(metrics.horizontalAdvance(title.left(prefix.size() + 1) + ellipsis), width) << "one more does not fit";
    }
    // Not even the ellipsis fits into a width of 1, yet it is returned alone rather than an empty
    // string.
    EXPECT_EQ(StyledDropdown::truncatedTitle(title, 1, font), ellipsis);
}

TEST(StyledDropdown, ADisabledOrEmptyControlOpensNothing)
{
    StyledDropdown dropdown(QStringLiteral("Aggregation"), [](const QString &) {});
    dropdown.resize(200, 28);
    dropdown.show();
    // No items have been set yet, so the click has nothing to open although the control is
    // enabled.
    SyntheticInput::mouseClick(&dropdown, Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    dropdown.setItems({QStringLiteral("Sum")});
    dropdown.setEnabled(false);
    SyntheticInput::mouseClick(&dropdown, Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    dropdown.setEnabled(true);
    SyntheticInput::keyClick(&dropdown, Qt::Key_Space);
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "Space opens the menu";
    // An open popup would remain the application's active popup, which the checks above rely on
    // being null.
    popup->close();
}

} // namespace
