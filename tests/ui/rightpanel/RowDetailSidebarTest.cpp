/*
 * Drives the row detail panel, its buttons and text boxes, and the sidebar's drag handles as live
 * Qt widgets and checks what they show. The panel tests share a fixture that opens a table tab on
 * an unconnected instance; they write a selected row into the tab, wait for the panel's reloaded
 * signal, then call its actions and read back titles, texts and errors. Order matters there: a
 * selection must have arrived before editing, saving or deleting is tried. The button, text box
 * and drag tests build their own widgets and feed them clicks, sizes or synthetic mouse events.
 * The last test renders a whole container in light and dark.
 */
#include "support/QStringPrinting.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/SignalCounter.h"
#include "support/WaitUntil.h"

#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "model/DatabaseTab.h"
#include "platform/UserDefaults.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/ResizeDividerView.h"
#include "ui/rightpanel/RightSidebarContainerViewController.h"
#include "ui/rightpanel/RightSidebarResizeHandleView.h"
#include "ui/rightpanel/RowDetailFieldRowView.h"
#include "ui/rightpanel/RowDetailSidebarViewController.h"
#include "ui/rightpanel/SidebarActionButton.h"
#include "ui/rightpanel/SidebarDisclosureButton.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/rightpanel/SidebarRender.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// One cell for several cases: an integer, short text, a cell with no value at all (std::nullopt),
// a decimal with a trailing zero, and a 102-character note whose last 90 characters have no space
// to wrap at. The tests choose which of them to show through the column order they pass.
QueryRowCells sampleCells()
{
    QueryRowCells cells;
    cells.insert("id", QueryRowInfo(DatabaseValue::makeInt64(7), "integer"));
    cells.insert("name", QueryRowInfo(DatabaseValue::makeString("Ada Lovelace"), "text"));
    cells.insert("email", QueryRowInfo(std::nullopt, "character varying"));
    cells.insert("balance", QueryRowInfo(DatabaseValue::makeDecimalString("1234.50"), "numeric(10,2)"));
    cells.insert("notes", QueryRowInfo(DatabaseValue::makeString(QString("A long note ") + QString(90, u'x')), "text"));
    return cells;
}

// A panel over an instance that is not connected: nothing here may reach a database.
class RowDetailPanel : public testing::Test {
protected:
    // A fatal assertion here keeps gtest from running the test body, so tests may use instance
    // without checking it again.
    void SetUp() override
    {
        auto record = makeConnection(DatabaseType::postgres, QStringLiteral("postgresql://user@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        ASSERT_NE(instance, nullptr);
        instance->openTableTab(QStringLiteral("people"));
        tab = instance->selectedTab();
        panel = std::make_unique<RowDetailSidebarViewController>(instance);
        panel->resize(350, 800);
        panel->show();
        // Loads the state without a selection at once, so that a test can check the empty state
        // before it selects anything.
        panel->reload(false);
    }
    // What the grid writes for a selected row of these cells.
    void select(const QueryRowCells &cells, const QStringList &order)
    {
        // Counting has to begin before the tab is written to; a reload signalled during the writes
        // would otherwise be missed and the wait below would fail.
        SignalCounter reloaded(panel.get(), &RowDetailSidebarViewController::reloaded);
        QList<QueryColumnInfo> columns;
        // The ordinals come from the list's size before each append, so they run 0, 1, 2 in the
        // iteration order of the cells. They are independent of the order argument, which decides
        // only what the panel shows.
        for (const auto &cell : cells)
            columns.append({cell.key, cell.value.dataType(), std::nullopt, qint64(columns.size())});
        QueryResult result(columns);
        result.appendRow(cells);
        // The column order goes in before the row data, so a reload set off by the data already
        // finds the columns it has to show.
        tab->setSelectedColumnOrder(order);
        tab->setSelectedRowIndex(0);
        // The result is a local that ends with this function, while the tab keeps the row for the
        // rest of the test, hence the detached rows.
        tab->setSelectedRowData(result.rows().at(0).detached());
        tab->setSelectedRawRowData(result.rawRows().at(0).detached());
        // A fatal assertion in a helper leaves only the helper. If no reload comes, the failure is
        // recorded but the calling test still goes on.
        ASSERT_TRUE(waitUntil([&] { return reloaded.count() > 0; }));
    }
    QStringList buttonTitles() const
    {
        // A disabled button gets " (off)" after its title, so an expected plain "Edit" also
        // demands that the button is enabled. Buttons without a parent widget are not in the panel
        // and are left out.
        QStringList titles;
        for (SidebarActionButton *button : panel->actionButtons())
            if (button->parentWidget())
                titles << button->baseTitle() + (button->isEnabled() ? "" : " (off)");
        return titles;
    }

    // Members are destroyed in reverse order, so the panel goes first, while the application
    // environment it was built over still exists. Keep it declared last.
    TestApplicationEnvironment app;
    ConnectionInstance *instance = nullptr;
    DatabaseTab *tab = nullptr;
    std::unique_ptr<RowDetailSidebarViewController> panel;
};

TEST_F(RowDetailPanel, StatesAndTheirButtons)
{
    EXPECT_TRUE(panel->isShowingEmptyState());
    EXPECT_EQ(panel->findChild<QLabel *>("emptyStateMessage")->text(), "Select a row to view details");
    select(sampleCells(), {"id", "name", "email"});
    EXPECT_FALSE(panel->isShowingEmptyState());
    // The row has five cells but the order names three, so balance and notes must not appear.
    EXPECT_EQ(panel->shownColumns(), (QStringList{"id", "name", "email"})) << "the grid's order, hidden columns left out";

    // The steps build on each other: each action starts from the state the one before it left. The
    // first has no action and checks the state right after the selection. The two toggles at the
    // end collapse the section, which leaves no buttons, and open it again.
    const struct {
        void (RowDetailSidebarViewController::*action)();
        QStringList buttons;
    } steps[] = {
        {nullptr, {"Edit", "Copy as JSON", "Delete"}},
        {&RowDetailSidebarViewController::beginEditing, {"Save Changes", "Cancel"}},
        {&RowDetailSidebarViewController::cancelEditing, {"Edit", "Copy as JSON", "Delete"}},
        {&RowDetailSidebarViewController::requestDelete, {"Confirm Delete", "Cancel"}},
        {&RowDetailSidebarViewController::cancelDelete, {"Edit", "Copy as JSON", "Delete"}},
        {&RowDetailSidebarViewController::toggleActions, {}},
        {&RowDetailSidebarViewController::toggleActions, {"Edit", "Copy as JSON", "Delete"}},
    };
    for (const auto &step : steps) {
        if (step.action)
            (panel.get()->*step.action)();
        EXPECT_EQ(buttonTitles(), step.buttons);
    }
    const QList<SidebarActionButton *> buttons = panel->actionButtons();
    // Fatal, because the next lines index the list at 0 and 2.
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->systemImageName(), QString("pencil.line"));
    EXPECT_EQ(buttons[2]->style(), SidebarActionButton::Style::destructive);
}

TEST_F(RowDetailPanel, EditsStartFromTheStoredFormAndANewSelectionDropsThem)
{
    select(sampleCells(), {"id", "name", "email", "balance"});
    panel->beginEditing();
    ASSERT_TRUE(panel->editedField("email"));
    // The pair is the text and the NULL switch. NULL is carried by the switch, not by the word, so
    // the text starts empty.
    EXPECT_EQ(*panel->editedField("email"), (RowDetailValueFormatting::EditedField{"", true})) << "a cell without a value starts NULL";
    // The trailing zero shows that editing starts from the exact decimal digits and not from a
    // number formatted again.
    EXPECT_EQ(panel->editedField("balance")->text, "1234.50");
    // Changing the text and then putting the old one back shows that a save compares with the
    // stored value; having been typed in is not enough to count as a change.
    panel->setEditedText("name", "Grace");
    // An edit without a change ends editing and sends nothing (no connection is open to send to).
    panel->setEditedText("name", "Ada Lovelace");
    // With nothing to send, editing ends inside this call, so the checks follow without waiting
    // for writeFinished.
    panel->saveChanges();
    EXPECT_FALSE(panel->isEditing());
    EXPECT_EQ(panel->saveError(), std::nullopt);

    panel->beginEditing();
    panel->setEditedText("name", "Grace");
    // The values equal those being edited and only the column list is shorter, yet this counts as
    // a new selection.
    select(sampleCells(), {"id", "name"});
    EXPECT_FALSE(panel->isEditing()) << "another selection drops the edit without asking";
    EXPECT_EQ(panel->editedField("name"), std::nullopt);
}

// Another row of the same columns keeps the field views and shows its own values in them; editing,
// other columns and an appearance change build new ones.
TEST_F(RowDetailPanel, FieldViewsStayForAnotherRowOfTheSameColumns)
{
    // Rows come back in the order findChildren meets them. The checks by index and the text lists
    // below rely on this being the column order, with id first.
    const auto shown = [this] {
        QList<RowDetailFieldRowView *> rows;
        for (RowDetailFieldRowView *row : panel->findChildren<RowDetailFieldRowView *>())
            if (row->parentWidget())
                rows << row;
        return rows;
    };
    // Reads what the value box displays, so a cell without a value yields "email=NULL" here,
    // unlike the empty text it has when editing begins.
    const auto texts = [&] {
        QStringList values;
        for (RowDetailFieldRowView *row : shown())
            values << row->columnName() + u'=' + row->valueView()->toPlainText();
        return values;
    };
    const QStringList order{"id", "name", "email"};
    select(sampleCells(), order);
    // Kept as pointers: comparing this list with a later one tells whether the very same views are
    // still in use, whatever they show.
    const QList<RowDetailFieldRowView *> first = shown();
    ASSERT_EQ(first.size(), 3);
    // Inserting under an existing key replaces the cell. The id changes in both value and type,
    // and email goes from no value to a text, so a reused view has to update its value and its
    // type label.
    QueryRowCells other = sampleCells();
    other.insert("id", QueryRowInfo(DatabaseValue::makeInt64(8), "bigint"));
    other.insert("email", QueryRowInfo(DatabaseValue::makeString("grace@example.com"), "character varying"));
    select(other, order);
    EXPECT_EQ(shown(), first) << "the same views";
    EXPECT_EQ(texts(), (QStringList{"id=8", "name=Ada Lovelace", "email=grace@example.com"}));
    // The type is read from the last label found in the row.
    EXPECT_EQ(first[0]->findChildren<QLabel *>().last()->text(), QStringLiteral("bigint")) << "the type follows the cell";

    // Going back also covers the other direction: a reused view that showed an address must return
    // to NULL.
    select(sampleCells(), order);
    EXPECT_EQ(texts(), (QStringList{"id=7", "name=Ada Lovelace", "email=NULL"}));
    panel->beginEditing();
    const QList<RowDetailFieldRowView *> editing = shown();
    ASSERT_EQ(editing.size(), 3);
    EXPECT_TRUE(editing[0]->isEditing());
    panel->cancelEditing();
    EXPECT_FALSE(shown()[0]->isEditing()) << "read-only views again after editing";

    const QList<RowDetailFieldRowView *> readOnly = shown();
    select(sampleCells(), {"id", "name"});
    EXPECT_EQ(texts(), (QStringList{"id=7", "name=Ada Lovelace"}));
    // Only addresses are compared. Nothing is read through the old pointers, so the old views need
    // not be alive any more.
    EXPECT_NE(shown().first(), readOnly.first()) << "other columns, other views";

    const QList<RowDetailFieldRowView *> beforeAppearance = shown();
    // The rebuild need not happen inside post, so the event loop gets a pass before the views are
    // compared.
    app.notifications.post(AppNotification::appAppearanceDidChange, {});
    QApplication::processEvents();
    EXPECT_NE(shown().first(), beforeAppearance.first()) << "rows take their colours when they are made";
}

TEST_F(RowDetailPanel, ADocumentSharedByTwoRowsShowsItsTextAndAnotherDocumentItsOwn)
{
    // Gives an empty string when no doc row is shown.
    const auto documentText = [this] {
        for (RowDetailFieldRowView *row : panel->findChildren<RowDetailFieldRowView *>())
            if (row->parentWidget() && row->columnName() == QStringLiteral("doc"))
                return row->valueView()->toPlainText();
        return QString();
    };
    // Builds a new object at each call, so two calls with 1 give separate documents with equal
    // content, whereas passing the same DatabaseValue to two rows shares one.
    const auto documentOf = [](int number) {
        DatabaseValueObject members;
        members.insert(QStringLiteral("n"), DatabaseValue::makeInt64(number));
        return DatabaseValue::makeObject(members);
    };
    const auto rowWith = [](int id, const DatabaseValue &document) {
        QueryRowCells cells;
        cells.insert("id", QueryRowInfo(DatabaseValue::makeInt64(id), "integer"));
        cells.insert("doc", QueryRowInfo(document, "jsonb"));
        return cells;
    };
    const QStringList order{"id", "doc"};
    const DatabaseValue shared = documentOf(1);
    select(rowWith(1, shared), order);
    const QString first = documentText();
    // Stops the test if nothing is displayed; otherwise the comparisons with first could pass on
    // two empty strings.
    ASSERT_TRUE(first.contains(QStringLiteral("1"))) << first.toStdString();
    select(rowWith(2, shared), order);
    EXPECT_EQ(documentText(), first) << "the same document, the same text";
    // Only the doc row's text is read, so the digits found belong to the document and cannot come
    // from the id column. With n = 2, a leftover "1" would mean the former document's text was
    // kept.
    select(rowWith(3, documentOf(2)), order);
    EXPECT_TRUE(documentText().contains(QStringLiteral("2"))) << "another document shows its own";
    EXPECT_FALSE(documentText().contains(QStringLiteral("1")));
    select(rowWith(4, documentOf(1)), order);
    EXPECT_EQ(documentText(), first) << "an equal copy shows the same text";
    // The same column now holds a list where it held objects, so the text must follow a change of
    // kind as well as of content.
    DatabaseValueArray items{DatabaseValue::makeInt64(5)};
    select(rowWith(5, DatabaseValue::makeArray(items)), order);
    EXPECT_TRUE(documentText().contains(QStringLiteral("5"))) << "a list in its place";
}

TEST_F(RowDetailPanel, AFailedSaveKeepsTheEditAndShowsWhy)
{
    // A row without an id column whose first shown column is NULL, so there is nothing to identify
    // it by.
    QueryRowCells keyless;
    keyless.insert("label", QueryRowInfo(DatabaseValue(), "text"));
    keyless.insert("qty", QueryRowInfo(DatabaseValue::makeInt64(1), "integer"));
    select(keyless, {"label", "qty"});
    panel->beginEditing();
    panel->setEditedText("qty", "2");
    // The refusal is known before anything is sent, so the error can be read straight after the
    // call.
    panel->saveChanges();
    EXPECT_EQ(panel->saveError(), QString("Cannot find row identifier")) << "its first column is NULL";
    EXPECT_TRUE(panel->isEditing());
    auto *error = panel->findChild<QLabel *>("actionError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Cannot find row identifier");
    // The label is looked up by name and must be gone from the panel, not merely invisible.
    panel->toggleActions();
    EXPECT_EQ(panel->findChild<QLabel *>("actionError"), nullptr) << "a collapsed section hides the error";
    // Opens the section again for the second half of the test.
    panel->toggleActions();

    // With an identity, the service says there is no connection; the typed text stays.
    select(sampleCells(), {"id", "name"});
    panel->beginEditing();
    panel->setEditedText("name", "Grace");
    // This time the save goes on to the service and finishes later, so the counter is connected
    // before the call and the result is read only after the signal.
    SignalCounter finished(panel.get(), &RowDetailSidebarViewController::writeFinished);
    panel->saveChanges();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(panel->saveError(), QString("No active database connection"));
    EXPECT_TRUE(panel->isEditing());
    // The panel must leave the saving state on failure too, while it stays in editing with the
    // typed text.
    EXPECT_FALSE(panel->isSaving());
    EXPECT_EQ(panel->editedField("name")->text, "Grace");
}

TEST(SidebarActionButtonLook, ColoursByStyleStateAndHover)
{
    using Style = SidebarActionButton::Style;
    for (bool dark : {false, true}) {
        const QColor label = SystemColors::color(SystemColor::label, dark);
        const QColor red = SystemColors::color(SystemColor::systemRed, dark);
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        const QColor white = SystemColors::color(NamedTint::white, dark);
        // The colour and its opacity are listed apart. The filled styles change to white when
        // disabled, with 0.1 at rest for primary and 0.85 under the mouse for destructivePrimary,
        // while a disabled normal button keeps the label colour at 0.04.
        const struct {
            Style style;
            bool enabled;
            bool hovering;
            QColor base;
            double alpha;
        } cases[] = {
            {Style::normal, true, false, label, 0.04},      {Style::normal, true, true, label, 0.08},
            {Style::normal, false, false, label, 0.04},     {Style::destructive, true, false, red, 0.1},
            {Style::destructive, true, true, red, 0.15},    {Style::primary, true, false, accent, 1},
            {Style::primary, true, true, accent, 0.85},     {Style::destructivePrimary, true, false, red, 1},
            {Style::destructivePrimary, true, true, red, 0.85}, {Style::primary, false, false, white, 0.1},
            {Style::destructivePrimary, false, true, white, 0.85},
        };
        for (const auto &c : cases) {
            const QColor fill = SidebarActionButton::backgroundColor(c.style, c.enabled, c.hovering, dark);
            // QColor::rgb() leaves the alpha out, so the tint and the opacity are compared in two
            // checks.
            EXPECT_EQ(fill.rgb(), c.base.rgb()) << int(c.style) << c.enabled << c.hovering << dark;
            EXPECT_NEAR(fill.alphaF(), c.alpha, 0.005) << int(c.style) << c.enabled << c.hovering << dark;
        }
        EXPECT_EQ(SidebarActionButton::foregroundColor(Style::primary, false, dark),
                  SystemColors::color(SystemColor::secondaryLabel, dark));
        EXPECT_EQ(SidebarActionButton::foregroundColor(Style::primary, true, dark),
                  SystemColors::color(SystemColor::textBackground, dark));
    }
    // The table above takes the accent from SystemColors itself and would pass with any accent.
    // These two lines pin the actual values.
    EXPECT_EQ(SystemColors::color(NamedTint::appAccent, false), QColor(185, 85, 49));
    EXPECT_EQ(SystemColors::color(NamedTint::appAccent, true), QColor(229, 126, 82));
    // A title gets the button's width less 20: 200 gives 180, and 15 would give -5, which is
    // raised to 0.
    EXPECT_EQ(SidebarActionButton::titleWidth(15, false), 0) << "never negative";
    EXPECT_EQ(SidebarActionButton::titleWidth(200, false), 180);

    // Both buttons below add to this one counter, so it reads 1 after the first click and 2 after
    // the second.
    int presses = 0;
    SidebarActionButton button("Edit", std::nullopt, Style::normal, true, [&] { ++presses; });
    button.click();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(button.height(), 32);
    SidebarDisclosureButton collapsed("ACTIONS", false, [&] { ++presses; });
    EXPECT_EQ(collapsed.chevronSymbolName(), "chevron.right");
    collapsed.click();
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(collapsed.isExpanded()) << "the owner shows the other state with a new button";
    SidebarDisclosureButton expanded("ACTIONS", true, [] {});
    // The collapsed button was clicked above and must still report itself as collapsed. Both are
    // expandable; the expanded and collapsed flags must be opposites.
    for (const auto &[button, open] : {std::pair{&collapsed, false}, std::pair{&expanded, true}}) {
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->role(), QAccessible::Button);
        EXPECT_EQ(reading->text(QAccessible::Name), "ACTIONS");
        EXPECT_TRUE(reading->state().expandable);
        EXPECT_EQ(reading->state().expanded, open) << "a screen reader hears whether the section is open";
        EXPECT_EQ(reading->state().collapsed, !open);
    }
}

TEST(SidebarValueTextViewSizing, GrowsWithItsTextAndNeverBelowTheMinimum)
{
    SidebarValueTextView view;
    EXPECT_EQ(view.contentHeight(), 36) << "before the first layout";
    // The width is set before the text because the height depends on where lines wrap. The view
    // then adjusts its own height as soon as text or width changes, so height() can be read
    // directly.
    view.resize(300, 36);
    view.show();
    view.setPlainText("one line");
    EXPECT_EQ(view.height(), 36);
    view.setPlainText("one\ntwo\nthree\nfour");
    const int fourLines = view.height();
    EXPECT_GT(fourLines, 36);
    const QString run(400, u'x'); // no spaces: wraps at characters
    view.setPlainText(run);
    const int wide = view.height();
    // Passing the current height changes only the width; any change in height afterwards is the
    // view's own.
    view.resize(120, view.height());
    EXPECT_GT(view.height(), wide) << "a narrower box wraps the run again";
    view.resize(600, view.height());
    // Heights are whole pixels, so this means at most the height measured at a width of 300.
    EXPECT_LT(view.height(), wide + 1);
    // The box must shrink back to the minimum as well, not only grow.
    view.setPlainText("");
    EXPECT_EQ(view.height(), 36);
}

// Sends one mouse event at x (in the widget and its window alike).
void mouse(QWidget *widget, QEvent::Type type, double x, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // Local, scene and global positions are all the same point, so a handler gets equal distances
    // from whichever it reads. sendEvent delivers at once, which lets callers check the outcome on
    // the next line. For a release, callers pass NoButton because no button is held any more.
    QMouseEvent event(type, QPointF(x, 3), QPointF(x, 3), QPointF(x, 3), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(RightSidebarResize, DragsClampAndStoreOnceAtTheEnd)
{
    TestApplicationEnvironment app;
    AppViewModel model(app.defaults.get());
    // The drags are steps from the last position, and moving left widens. From 350, -30 gives 380;
    // -400 would give 750 and stops at 500, and the further -10 changes nothing and is not
    // reported. To the right, 350 - 400 stops at 240. A stored 600 is the starting point as it
    // stands: 600 - 2 = 598, which is held to 500.
    const struct {
        double stored;
        QList<double> drags;
        QList<double> reported;
        double storedAfter;
    } cases[] = {
        {350, {-30}, {380}, 380},
        {350, {-400, -10}, {500}, 500},
        {350, {400, 5}, {240}, 240},
        {600, {2}, {500}, 500},
        {350, {0}, {}, 350},
        {350, {-30, 30}, {380, 350}, 350},
    };
    for (const auto &c : cases) {
        model.setRightSidebarWidth(c.stored);
        QList<double> reported;
        RightSidebarContainerViewController container(nullptr, &model, nullptr, [&](double width) { reported << width; }, {});
        // Connected after the starting width was set, so it counts only what the drag itself
        // stores.
        SignalCounter stored(&model, &AppViewModel::rightSidebarWidthChanged);
        container.resize(400, 600);
        RightSidebarResizeHandleView *handle = container.dividerView();
        mouse(handle, QEvent::MouseButtonPress, 100);
        // The mouse events need absolute positions, so the steps are summed: -400 and -10 arrive
        // as -300 and -310.
        double x = 100;
        for (double drag : c.drags)
            mouse(handle, QEvent::MouseMove, x += drag);
        EXPECT_TRUE(handle->isDragging());
        EXPECT_EQ(model.rightSidebarWidth(), c.stored) << "nothing stored during the drag";
        mouse(handle, QEvent::MouseButtonRelease, x, Qt::NoButton);
        EXPECT_EQ(reported, c.reported) << c.stored;
        EXPECT_EQ(model.rightSidebarWidth(), c.storedAfter);
        // Reads the defaults directly, to show that the width went past the model into the stored
        // settings.
        EXPECT_EQ(app.defaults->doubleValue(AppViewModel::widthKey), c.storedAfter);
        // At most one, since a drag that ends at its starting width may store nothing.
        EXPECT_LE(stored.count(), 1) << "one write per drag";
    }
}

TEST(ResizeDivider, SumsMovesPerFrameAndNeverReportsZero)
{
    ResizeDividerView divider;
    divider.resize(6, 300);
    QList<double> delivered;
    divider.onDrag = [&](double distance) { delivered << distance; };
    EXPECT_FALSE(divider.isFrameTimerRunning());
    // The test sends events directly and runs no event loop until the wait near the end, so the
    // frame timer cannot fire in between. Until then, flushPendingDelta() plays its part.
    mouse(&divider, QEvent::MouseButtonPress, 3);
    EXPECT_TRUE(divider.isFrameTimerRunning()) << "the frame timer runs only during a drag";
    // From the press at 3 the moves are +1, +2 and -1, which makes 2.
    for (double x : {4.0, 6.0, 5.0})
        mouse(&divider, QEvent::MouseMove, x);
    EXPECT_TRUE(delivered.isEmpty()) << "moves only add up";
    divider.flushPendingDelta();
    EXPECT_EQ(delivered, QList<double>{2});
    // Counted from the last position, 5: +4 and then -4 leave 0, and a sum of zero must not reach
    // the callback.
    mouse(&divider, QEvent::MouseMove, 9);
    mouse(&divider, QEvent::MouseMove, 5);
    divider.flushPendingDelta();
    EXPECT_EQ(delivered, QList<double>{2}) << "back where it was: nothing to report";
    // From 5 to 12 is 7. The release comes at the same position, so it adds nothing of its own and
    // only flushes the rest.
    mouse(&divider, QEvent::MouseMove, 12);
    mouse(&divider, QEvent::MouseButtonRelease, 12, Qt::NoButton);
    EXPECT_EQ(delivered, (QList<double>{2, 7})) << "the release delivers what is left";
    EXPECT_FALSE(divider.isFrameTimerRunning());
    // The divider is 6 wide and the release was at 12.
    EXPECT_FALSE(divider.isHovering()) << "released outside the divider";

    // Left to the frame timer alone, the sum still arrives.
    mouse(&divider, QEvent::MouseButtonPress, 3);
    mouse(&divider, QEvent::MouseMove, 1);
    // Waiting runs the event loop, so the timer can deliver 1 - 3 = -2 with the button still down.
    EXPECT_TRUE(waitUntil([&] { return delivered.size() == 3; }, 1000));
    EXPECT_EQ(delivered.last(), -2);
    // The bar is 2 wide and centred: (6 - 2) / 2 = 2 from the left, over the full height.
    EXPECT_EQ(RightSidebarResizeHandleView::barRect(QSizeF(6, 300)), QRectF(2, 0, 2, 300));
}

TEST_F(RowDetailPanel, RendersLightAndDark)
{
    for (bool dark : {false, true}) {
        AppearanceService appearance{AppearanceService::Scope::application, app.notifications};
        // Set before the container is built, because rows take their colours when they are made.
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        AppViewModel model(app.defaults.get());
        RightSidebarContainerViewController container(instance, &model, app.store.get(), {}, {});
        container.switchMode(RightSidebarContainerViewController::Mode::rowDetail);
        const auto save = [&](const QString &name) { return renderSidebar(container, "right-sidebar-" + name, dark); };
        // In the second pass the tab still holds the row selected in the first, so it is cleared
        // before the empty state is drawn.
        tab->setSelectedRowData(std::nullopt);
        QApplication::processEvents();
        container.rowDetailController()->reload(false);
        const QImage empty = save("empty");
        tab->setSelectedColumnOrder(QStringList{"id", "name", "email", "balance", "notes"});
        // Written without select(), which waits for the fixture's own panel. Here it is the
        // container's controller that has to have loaded the row.
        tab->setSelectedRowData(QueryRowMap::fromCells(sampleCells()));
        ASSERT_TRUE(waitUntil([&] { return !container.rowDetailController()->isShowingEmptyState(); }));
        save("viewing");
        container.rowDetailController()->beginEditing();
        container.rowDetailController()->setEditedText("name", "Grace");
        // Nothing waits for writeFinished, so the picture shows the panel right after the save was
        // asked for.
        container.rowDetailController()->saveChanges();
        save("editing");
        // The notes row is left out because its long text wraps to more than one line and makes
        // its box taller.
        for (RowDetailFieldRowView *row : container.findChildren<RowDetailFieldRowView *>())
            if (row->parentWidget() && row->columnName() != "notes") {
                EXPECT_EQ(row->valueContainer()->height(), SidebarValueTextView::minimumHeight)
                    << row->columnName().toStdString() << ": a one-line value keeps the smallest box";
                EXPECT_EQ(row->height(), row->sizeHint().height()) << row->columnName().toStdString() << ": rows take no spare room";
                EXPECT_LE(row->height(), SidebarValueTextView::minimumHeight + 40) << row->columnName().toStdString()
                                                                                     << ": one header line over the box";
            }
        container.rowDetailController()->requestDelete();
        const QImage confirming = save("confirm-delete");
        // Two different states must give different pictures, which would fail if rendering
        // produced the same blank image for both.
        EXPECT_NE(empty, confirming);
        // The background follows the appearance.
        const QColor corner = confirming.pixelColor(confirming.width() - 20, confirming.height() - 4);
        EXPECT_EQ(corner.lightness() < 128, dark) << corner.name().toStdString();
    }
}

} // namespace
