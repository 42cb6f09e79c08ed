/*
 * Checks a read-only table definition view in two ways: by the text it reports and by the pixels
 * it paints. A fixed two-column schema feeds both tests, so the expected SQL can be spelled out in
 * full. The appearance test paints one view twice through a shared helper, switching the mode in
 * between, and compares the two images at a point in the header bar.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"

#include "ui/kit/SystemColors.h"
#include "ui/schema/DefinitionModeView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

DatabaseSchemaResult usersSchema()
{
    DatabaseSchemaResult schema;
    schema.tableName = QStringLiteral("users");
    DatabaseSchemaInfo id;
    id.columnName = QStringLiteral("id");
    id.dataType = QStringLiteral("integer");
    id.isNullable = QStringLiteral("NO");
    DatabaseSchemaInfo name;
    name.columnName = QStringLiteral("name");
    name.dataType = QStringLiteral("text");
    // The columns differ on purpose: id sets nullability but no default, name the reverse. The
    // expected SQL therefore shows NOT NULL only on id and DEFAULT only on name.
    name.columnDefault = QStringLiteral("'anon'");
    schema.columns = {id, name};
    return schema;
}

QImage render(QWidget &view, const QString &name)
{
    view.resize(900, 300);
    view.show();
    // Handling one event can post another, so several passes let layout and appearance changes
    // settle before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage image = view.grab().toImage();
    const QString folder = renderFolder();
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

TEST(DefinitionModeView, ShowsTheReadOnlyHeaderBarWithOrWithoutASchema)
{
    NotificationCenter notifications;
    for (const std::optional<DatabaseSchemaResult> &schema : {std::optional<DatabaseSchemaResult>(usersSchema()),
                                                              std::optional<DatabaseSchemaResult>()}) {
        DefinitionModeView view(schema, QStringLiteral("users"), notifications);
        EXPECT_EQ(view.titleLabel()->text(), "Table Definition");
        EXPECT_EQ(view.badgeLabel()->text(), "Read-only");
        EXPECT_TRUE(view.titleLabel()->font().bold());
    }
    DefinitionModeView view(usersSchema(), QStringLiteral("users"), notifications);
    EXPECT_EQ(view.definitionText(),
              "CREATE TABLE users (\n    id integer NOT NULL,\n    name text DEFAULT 'anon'\n);");
}

TEST(DefinitionModeView, HeaderFillFollowsTheAppearance)
{
    EXPECT_EQ(DefinitionModeView::headerBackground(true),
              SystemColors::withOpacity(SystemColors::color(NamedTint::black, true), 0.2));
    EXPECT_EQ(DefinitionModeView::headerBackground(false),
              SystemColors::withOpacity(SystemColors::color(NamedTint::gray, false), 0.1));

    // A switch while shown repaints the bar in the other variant.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    DefinitionModeView view(usersSchema(), QStringLiteral("users"), notifications);
    const QImage light = render(view, QStringLiteral("definition-light"));
    // The view stays alive across the switch, so the second image tests its reaction to the
    // change, not its construction in dark mode.
    appearance.setMode(AppearanceMode::dark);
    const QImage dark = render(view, QStringLiteral("definition-dark"));
    // Bar coordinates index the image directly, which relies on the bar starting at the view's
    // top-left corner.
    const QPoint inBar(view.headerBar()->width() / 2, view.headerBar()->height() - 2);
    // qGray runs from 0 (black) to 255 (white); the gap between 100 and 150 tolerates small shifts
    // in shade.
    EXPECT_GT(qGray(light.pixel(inBar)), 150);
    EXPECT_LT(qGray(dark.pixel(inBar)), 100);
    EXPECT_NE(light.pixel(inBar), dark.pixel(inBar));
}

} // namespace
