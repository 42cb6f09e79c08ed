/*
 * Lays a dropdown out alone in a row and checks what it shows at that width. The row is shown and
 * pending events are run so the layout takes effect; only then are the dropdown's width, text and
 * tooltip compared. The same long name appears with and without room, so the cut must follow the
 * room and not the length of the name.
 */
#include "ui/sidebar/header/MinimalDropdown.h"

#include <QApplication>
#include <QHBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A breadcrumb shows a short name whole; a long one is cut at its end and tells itself whole in a
// tooltip.
TEST(MinimalDropdown, ShortNamesShowWholeAndLongOnesAreCutWithATooltip)
{
    const QString longName = QStringLiteral("journey_postgres_without_public_schema");
    const struct {
        const char *what;
        QString name;
        std::optional<QString> chevron;
        std::optional<int> width; // none: its own size
        bool cut;
    } cases[] = {
        {"a schema", QStringLiteral("public"), std::nullopt, std::nullopt, false},
        {"a database", QStringLiteral("postgres"), QStringLiteral("chevron.right"), std::nullopt, false},
        {"a wide letter", QStringLiteral("WWW"), std::nullopt, std::nullopt, false},
        {"a long name in little room", longName, QStringLiteral("chevron.right"), 90, true},
        {"a long name with room", longName, std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *dropdown = new MinimalDropdown(c.name, c.chevron, [](QMenu *) {}, &row);
        layout->addWidget(dropdown);
        layout->addStretch(1);
        // Without a width in the case the row is exactly as wide as the size hint, so a hint that
        // is a little too small would already cut the name.
        row.resize(c.width.value_or(dropdown->sizeHint().width()), 30);
        row.show();
        QApplication::processEvents();
        if (c.cut) {
            // The hint has to stay that of the whole name while the text is cut, or this
            // comparison would fail.
            EXPECT_LT(dropdown->width(), dropdown->sizeHint().width());
            EXPECT_TRUE(dropdown->shownText().endsWith(QChar(0x2026))) << dropdown->shownText().toStdString();
            EXPECT_EQ(dropdown->toolTip(), c.name);
        } else {
            EXPECT_EQ(dropdown->width(), dropdown->sizeHint().width());
            EXPECT_EQ(dropdown->shownText(), c.name);
            EXPECT_EQ(dropdown->toolTip(), QString());
        }
        EXPECT_EQ(dropdown->accessibleName(), c.name) << "a screen reader hears the name whole";
    }
}

} // namespace
