/*
 * Drives the chart filter form, the icon chips and the filter pills as real widgets, with mouse
 * and key events sent straight to them. The form tests go through Form, which keeps every applied
 * condition in a list: a test picks a column or an operator, types a value, applies, and reads
 * what arrived. The chip and pill tests record callbacks instead, and read the shown text and the
 * accessibility strings. The last test saves pictures in light and dark and checks only the form's
 * width.
 */
#include "ui/charts/ChartFilterPopover.h"
#include "ui/charts/FilterChipViews.h"

#include "ui/kit/FilterTextField.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"

#include "support/ChartFixture.h"
#include "support/QStringPrinting.h"
#include "support/BothAppearances.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using chart_fixture::filterOn;

// Only the name is set, the rest keeps its defaults, so the form is judged on column names alone.
QList<DatabaseSchemaInfo> columns(const QStringList &names)
{
    QList<DatabaseSchemaInfo> made;
    for (const QString &name : names) {
        DatabaseSchemaInfo column;
        column.columnName = name;
        made.append(column);
    }
    return made;
}

// Qt wants both the button that caused the event and the buttons still down after it: left for a
// press, none for a release. sendEvent() delivers before it returns, so callbacks can be checked
// on the next line. The point may lie outside the widget, as nothing looks up what is under it.
void press(QWidget *widget, QPoint at, QEvent::Type type = QEvent::MouseButtonPress)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The key goes to the widget itself, so it arrives even where the platform gives no window the
// focus.
void pressReturn(QWidget *widget)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct Form {
    // The callback captures this, so a Form has to stay where it was built.
    Form(QList<DatabaseSchemaInfo> offered, std::optional<ChartFilterCondition> existing)
        : form(std::move(offered), std::move(existing), [this](const ChartFilterCondition &made) { applied.append(made); })
    {
        // isVisible() is false for a child of a hidden window, so the visibility checks need the
        // form on screen.
        form.show();
    }
    void type(const QString &text) { form.valueField()->setText(text); }

    // Declared before the form so that the list exists before the callback can run and is
    // destroyed after it.
    QList<ChartFilterCondition> applied;
    ChartFilterPopoverController form;
};

TEST(ChartFilterForm, AddingStartsOnTheFirstColumnAndAppliesATrimmedValue)
{
    Form adding(columns({"amount", "status"}), std::nullopt);
    EXPECT_EQ(adding.form.fieldButton()->text(), "amount");
    EXPECT_EQ(adding.form.operatorButton()->text(), "Is equal to");
    EXPECT_TRUE(adding.form.valueField()->text().isEmpty());
    // Without an active window no widget can have the focus; the second half lets the check pass
    // there.
    EXPECT_TRUE(adding.form.valueField()->hasFocus() || !QApplication::activeWindow()) << "the value takes the focus";
    EXPECT_FALSE(adding.form.applyButton()->isEnabled());
    EXPECT_EQ(adding.form.width(), 260);

    adding.form.setSelectedOperator(ChartFilterOperator::greaterThan);
    // Blanks on both sides and a line break: the condition that arrives must hold "42" alone.
    adding.type(QStringLiteral("  42 \n"));
    EXPECT_TRUE(adding.form.applyButton()->isEnabled());
    pressReturn(adding.form.valueField());
    // Fatal, because reading applied[0] from an empty list would be out of range.
    ASSERT_EQ(adding.applied.size(), 1);
    EXPECT_EQ(adding.applied[0].field, "amount");
    EXPECT_EQ(adding.applied[0].filterOperator, ChartFilterOperator::greaterThan);
    EXPECT_EQ(adding.applied[0].value, "42");
    // A second apply of a new filter is another new filter.
    adding.form.applyButton()->click();
    ASSERT_EQ(adding.applied.size(), 2);
    EXPECT_NE(adding.applied[1].id, adding.applied[0].id);

    // The menus: the columns as they are, the nine operators in order.
    QMenu fields;
    // The form fills a menu it is handed, so the entries can be read and triggered without opening
    // a popup.
    adding.form.fillFieldMenu(fields);
    ASSERT_EQ(fields.actions().size(), 2);
    fields.actions()[1]->trigger();
    EXPECT_EQ(adding.form.fieldButton()->text(), "status");
    QMenu operators;
    adding.form.fillOperatorMenu(operators);
    QStringList labels;
    for (const QAction *item : operators.actions())
        labels.append(item->text());
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(labels, (QStringList{"Is equal to", "Is not equal to", "Greater than", "Greater or equal to", "Less than",
                                   "Less than or equal to", "Contains", "Is empty", "Is not empty"}));
}

TEST(ChartFilterForm, ApplyNeedsAFieldAndForComparisonsAValue)
{
    // Applying needs a field and, unless the operator tests for emptiness, a value that is not
    // blank. With column "a" and like, three spaces give false; with isNull an empty value gives
    // true; with no columns even "x" gives false. A stored field counts although the offered
    // columns lack it, so a filter on "gone" can still be applied.
    const struct {
        const char *name;
        QStringList offered;
        // Empty when a filter is added, set when one is edited.
        std::optional<ChartFilterCondition> existing;
        ChartFilterOperator filterOperator;
        QString typed;
        bool canApply;
        bool valueShown;
    } cases[] = {
        {"no columns, a comparison", {}, std::nullopt, ChartFilterOperator::equals, "x", false, true},
        {"no columns, an emptiness test", {}, std::nullopt, ChartFilterOperator::isNull, "", false, false},
        {"a blank value", {"a"}, std::nullopt, ChartFilterOperator::like, "   ", false, true},
        {"an emptiness test needs no value", {"a"}, std::nullopt, ChartFilterOperator::isNull, "", true, false},
        {"a stored field the table lost", {"a"}, filterOn("gone", ChartFilterOperator::equals, "1"),
         ChartFilterOperator::equals, "1", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Form form(columns(c.offered), c.existing);
        form.form.setSelectedOperator(c.filterOperator);
        form.type(c.typed);
        EXPECT_EQ(form.form.canApply(), c.canApply);
        EXPECT_EQ(form.form.applyButton()->isEnabled(), c.canApply);
        EXPECT_EQ(form.form.valueField()->isVisible(), c.valueShown);
        // Return is handled at the value field, which an emptiness test hides, so those cases call
        // apply() directly.
        if (c.valueShown)
            pressReturn(form.form.valueField());
        else
            form.form.apply();
        // A refused apply must call nothing back, and neither way in goes through a click on the
        // disabled button.
        EXPECT_EQ(form.applied.size(), c.canApply ? 1 : 0);
    }
    // With nothing to offer, the button shows a prompt and the menu stays empty instead of listing
    // that prompt as an entry.
    Form empty(columns({}), std::nullopt);
    EXPECT_EQ(empty.form.fieldButton()->text(), "Select field");
    QMenu none;
    empty.form.fillFieldMenu(none);
    EXPECT_TRUE(none.actions().isEmpty());
}

TEST(ChartFilterForm, EditingKeepsTheIdAndASwitchedOperatorKeepsTheValue)
{
    const ChartFilterCondition existing = filterOn("status", ChartFilterOperator::notEquals, "closed");
    Form editing(columns({"amount", "status"}), existing);
    EXPECT_EQ(editing.form.fieldButton()->text(), "status");
    EXPECT_EQ(editing.form.operatorButton()->text(), "Is not equal to");
    EXPECT_EQ(editing.form.valueField()->text(), "closed");
    editing.form.applyButton()->click();
    ASSERT_EQ(editing.applied.size(), 1);
    // The whole condition is compared, id included: applying an untouched form gives back the same
    // filter.
    EXPECT_EQ(editing.applied[0], existing);

    // Switching to an emptiness test hides the value without clearing it; it goes along, trimmed.
    editing.type(QStringLiteral(" open "));
    editing.form.setSelectedOperator(ChartFilterOperator::isNotNull);
    EXPECT_FALSE(editing.form.valueField()->isVisible());
    editing.form.setSelectedOperator(ChartFilterOperator::like);
    EXPECT_EQ(editing.form.valueField()->text(), " open ");
    // Back to a hidden value before applying, so the text that arrives comes from a field nobody
    // can see at that moment.
    editing.form.setSelectedOperator(ChartFilterOperator::isNotNull);
    editing.form.applyButton()->click();
    ASSERT_EQ(editing.applied.size(), 2);
    // Each apply of an edited filter keeps its id, where each apply of an added one makes a new
    // id.
    EXPECT_EQ(editing.applied[1].id, existing.id);
    EXPECT_EQ(editing.applied[1].filterOperator, ChartFilterOperator::isNotNull);
    EXPECT_EQ(editing.applied[1].value, "open");
}

TEST(FilterChipsAndPills, ChipsActOnThePressAndPillsSplitEditFromRemove)
{
    // The window owns the chip and the pill as their parent and deletes them. It has no layout, so
    // each is sized by hand from its size hint.
    QWidget window;
    int actions = 0;
    auto *chip = new FilterChipView(QStringLiteral("plus"), std::nullopt, false, [&] { ++actions; }, &window);
    chip->resize(chip->sizeHint());
    EXPECT_EQ(chip->sizeHint(), QSize(26, 22)) << "an icon chip: 14 points with 6 beside and 4 above and below";
    window.show();
    press(chip, {5, 5});
    EXPECT_EQ(actions, 1) << "on the press";
    press(chip, {-20, -20}, QEvent::MouseButtonRelease);
    EXPECT_EQ(actions, 1) << "a release elsewhere changes nothing";
    // click() brings no mouse event, so the action cannot hang on the press handler alone.
    chip->click();
    EXPECT_EQ(actions, 2) << "by keyboard too";
    EXPECT_EQ(chip->accessibleName(), "Add filter");

    QStringList events;
    // Declared before it is built because the edit callback compares its anchor with this
    // variable; it is captured by reference and read only at the press, when it is set.
    FilterPillView *pill = nullptr;
    pill = new FilterPillView(filterOn("status", ChartFilterOperator::isNull), true,
                                    [&](QWidget *anchor) { events.append(anchor == pill ? "edit" : "edit elsewhere"); },
                                    [&] { events.append("remove"); }, &window);
    pill->resize(pill->sizeHint());
    pill->show();
    EXPECT_EQ(pill->shownText(), "status Is empty");
    // Near the left end at half height, on the text and away from the remove button at the right.
    press(pill, {10, pill->height() / 2});
    pill->removeButton()->click();
    // One entry for each act: the press does not remove, and the remove button does not also start
    // an edit.
    EXPECT_EQ(events, (QStringList{"edit", "remove"}));
    EXPECT_TRUE(pill->accessibleDescription().isEmpty()) << "a valid pill explains nothing";

    FilterPillView contains(filterOn("name", ChartFilterOperator::like, "smith"), true, {}, {});
    contains.resize(contains.sizeHint());
    EXPECT_EQ(contains.shownText(), "name Contains smith");
    // The false says that the table lacks the column, which gives the description checked at the
    // end. The 80 letters make the text too long, so it must end in an ellipsis, U+2026.
    FilterPillView longOne(filterOn("a_rather_long_column_name", ChartFilterOperator::like, QString(80, u'x')), false, {}, {});
    longOne.resize(longOne.sizeHint());
    EXPECT_TRUE(longOne.shownText().endsWith(QChar(0x2026))) << longOne.shownText().toStdString();
    longOne.show();
    // QRect::right() is left + width - 1, hence the extra 1: in a pill 200 wide, a button that
    // stops 4 short of the edge has a right() of 195.
    EXPECT_EQ(longOne.removeButton()->geometry().right(), longOne.width() - 4 - 1) << "the remove button stays in view";
    EXPECT_EQ(longOne.accessibleDescription(), "Field \"a_rather_long_column_name\" does not exist in current table");
}

TEST(FilterChipsAndPills, RenderInBothAppearances)
{
    renderInBothAppearances([](QWidget &window, bool dark) {
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new FilterChipView(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("2"), true, {}, &window));
        row->addWidget(new FilterPillView(filterOn("status", ChartFilterOperator::equals, "open"), true, {}, {}, &window));
        row->addWidget(new FilterPillView(filterOn("gone", ChartFilterOperator::isNotNull), false, {}, {}, &window));
        row->addWidget(new FilterChipView(QStringLiteral("plus"), std::nullopt, false, {}, &window));
        window.show();
        runQueuedEvents();
        window.grab().save(appearancePicturePath(QStringLiteral("chart-filter-row"), dark));

        Form form(columns({"amount", "status"}), filterOn("amount", ChartFilterOperator::greaterThanOrEquals, "100"));
        // The form is a window of its own and inherits nothing from the one handed in, so it gets
        // the palette and a filled background itself before it is grabbed.
        form.form.setPalette(SystemColors::palette(dark));
        form.form.setAutoFillBackground(true);
        runQueuedEvents();
        const QImage picture = form.form.grab().toImage();
        picture.save(appearancePicturePath(QStringLiteral("chart-filter-form"), dark));
        // A grabbed image counts device pixels, so this equals the form's width at a device pixel
        // ratio of 1.
        EXPECT_EQ(picture.width(), 260);
    });
}

} // namespace
