/*
 * Drives a SchemaModeViewHeader for the table "users" through synthetic mouse and key events and
 * checks both what it shows and what it records. The fixture gives the header a tracker; a
 * committed name lands there as a TableRename, and the tests read it back through rename(). The
 * loaded name stays the reference throughout: it decides between Save and Cancel and whether a
 * commit records or withdraws. Each test starts from a fresh, shown header in light mode with no
 * rename pending. The last tests cover the search field and the fill for combinations of
 * appearance, editing and pending rename.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/schema/SchemaModeViewHeader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class SchemaHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        appearance.setMode(AppearanceMode::light);
        header = std::make_unique<SchemaModeViewHeader>(QStringLiteral("users"), &tracker, notifications);
        header->resize(900, 44);
        header->show();
        // Keyboard focus is given only inside an active window, so the later hasFocus() check
        // depends on this call and on the events processed after it.
        header->activateWindow();
        QApplication::processEvents();
    }
    void clickName()
    {
        // Sends a press without a release, so the tests that use this helper require editing to
        // begin on the press itself.
        QLabel *label = header->nameLabel();
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(label, &press);
    }
    void type(const QString &text)
    {
        // insert() replaces the selection, so selecting everything first makes the given text the
        // whole content instead of an addition to the name already there.
        header->nameField()->selectAll();
        header->nameField()->insert(text);
    }
    void press(Qt::Key key)
    {
        // The event goes straight to the field, so it arrives even when the delayed focus has not
        // reached the field yet.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(header->nameField(), &event);
    }
    std::optional<TableRename> rename() const { return tracker.tableRename(); }
    QColor fill(qreal lightGrayOpacity) const
    {
        return SystemColors::withOpacity(SystemColors::color(NamedTint::gray, false), lightGrayOpacity);
    }

    // Members are built in this order and destroyed in reverse: the notification centre must exist
    // before the appearance service that takes it, and the header goes before the tracker whose
    // address it was given.
    NotificationCenter notifications;

    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    SchemaModificationTracker tracker;
    std::unique_ptr<SchemaModeViewHeader> header;
};

TEST_F(SchemaHeader, ARenameIsRecordedTrimmedAgainstTheLoadedNameAndShownOnTheAmberFill)
{
    EXPECT_EQ(header->nameLabel()->text(), "users");
    EXPECT_EQ(header->tableNameBackground(), fill(0.1));
    clickName();
    ASSERT_TRUE(header->isEditingTableName());
    EXPECT_TRUE(header->nameField()->isVisible());
    EXPECT_FALSE(header->nameLabel()->isVisible());
    EXPECT_EQ(header->editedTableName(), "users");
    EXPECT_TRUE(header->cancelButton()->isVisible()) << "the text is the loaded name";
    EXPECT_FALSE(header->saveButton()->isVisible());
    EXPECT_EQ(header->tableNameBackground(), fill(0.15));
    EXPECT_FALSE(header->nameField()->hasFocus()) << "the caret comes a moment later";
    EXPECT_TRUE(waitUntil([&] { return header->nameField()->hasFocus(); }, 1000));

    // The blanks keep the text different from "users", so Save shows; the commit trims them, and
    // the recorded name is "accounts".
    type(QStringLiteral("  accounts  "));
    EXPECT_TRUE(header->saveButton()->isVisible());
    EXPECT_FALSE(header->cancelButton()->isVisible());
    press(Qt::Key_Return);
    EXPECT_FALSE(header->isEditingTableName());
    // Stops the test when nothing was recorded, because the next line dereferences the optional.
    ASSERT_TRUE(rename());
    EXPECT_EQ(*rename(), (TableRename{"users", "accounts"}));
    EXPECT_EQ(header->nameLabel()->text(), "accounts");
    EXPECT_EQ(header->tableName(), "users") << "the loaded name stays";
    EXPECT_EQ(header->tableNameBackground(), SystemColors::color(NamedTint::modifiedCellBackground, false));

    // Again: the field holds the pending name; a third name replaces the rename, old name kept.
    clickName();
    EXPECT_EQ(header->editedTableName(), "accounts");
    // Save shows before anything is typed, because the comparison is with the loaded "users" and
    // not with the pending "accounts" that fills the field.
    EXPECT_TRUE(header->saveButton()->isVisible());
    type(QStringLiteral("members"));
    header->saveButton()->click();
    EXPECT_EQ(*rename(), (TableRename{"users", "members"}));

    // Typing the loaded name turns Save into Cancel; Return withdraws the rename.
    clickName();
    type(QStringLiteral("users"));
    EXPECT_TRUE(header->cancelButton()->isVisible());
    EXPECT_FALSE(header->saveButton()->isVisible());
    press(Qt::Key_Return);
    EXPECT_FALSE(rename());
    EXPECT_EQ(header->nameLabel()->text(), "users");
    EXPECT_EQ(header->tableNameBackground(), fill(0.1));
}

TEST_F(SchemaHeader, TrailingBlanksShowSaveButCommitTheLoadedNameAndWithdraw)
{
    // Starting with a rename makes the withdrawal visible. "users " differs from "users" as typed,
    // hence Save, but the commit trims it to the loaded name and so removes the pending "people".
    tracker.trackTableRename("users", "people");
    clickName();
    type(QStringLiteral("users "));
    EXPECT_TRUE(header->saveButton()->isVisible()) << "untrimmed text differs";
    press(Qt::Key_Return);
    EXPECT_FALSE(rename());
}

TEST_F(SchemaHeader, EscapeCancelAndBlankTextRecordNothing)
{
    // With a rename already pending, "records nothing" also means that the old one survives: a
    // blank name or an abandoned edit must not withdraw it.
    tracker.trackTableRename("users", "people");
    struct Case {
        const char *label;
        QString text;
        std::function<void()> end;
    };
    // In the Cancel case the text "people" is not the loaded name, a state in which Save takes the
    // place of Cancel; the button is clicked by a direct call, not by pointer.
    const Case cases[] = {
        {"Escape", QStringLiteral("other"), [&] { press(Qt::Key_Escape); }},
        {"Cancel", QStringLiteral("people"), [&] { header->cancelButton()->click(); }},
        {"blank Return", QStringLiteral("   "), [&] { press(Qt::Key_Return); }},
    };
    // The cases share one header, so each must really end editing before the next clickName() can
    // open the field again.
    for (const Case &c : cases) {
        clickName();
        type(c.text);
        c.end();
        EXPECT_FALSE(header->isEditingTableName()) << c.label;
        EXPECT_EQ(*rename(), (TableRename{"users", "people"})) << c.label;
        EXPECT_EQ(header->nameLabel()->text(), "people") << c.label;
    }
}

TEST_F(SchemaHeader, ReturnOnTheFocusedNameStartsEditing)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(header->nameLabel(), &key);
    EXPECT_TRUE(header->isEditingTableName());
    // Qt::TabFocus lets the keyboard reach the label while a click does not focus it; the click
    // goes into editing instead.
    EXPECT_EQ(header->nameLabel()->focusPolicy(), Qt::TabFocus);
}

TEST_F(SchemaHeader, LosingFocusKeepsTheFieldOpen)
{
    // A second top-level window gives the focus somewhere to go, so the test covers both clearing
    // the focus and another widget taking it.
    QLineEdit elsewhere;
    elsewhere.show();
    clickName();
    type(QStringLiteral("other"));
    header->nameField()->clearFocus();
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(header->isEditingTableName());
    EXPECT_TRUE(header->nameField()->isVisible());
    EXPECT_FALSE(rename());
}

TEST_F(SchemaHeader, SearchTextIsHandedOnAndClearedByItsButton)
{
    QStringList seen;
    QObject::connect(header.get(), &SchemaModeViewHeader::searchTextChanged, [&](const QString &text) { seen << text; });
    EXPECT_FALSE(header->clearSearchButton()->isVisible());
    // The signal carries the whole text, not the added character: the two inserts give "i" and
    // then "id".
    header->searchField()->insert(QStringLiteral("i"));
    header->searchField()->insert(QStringLiteral("d"));
    EXPECT_EQ(seen, QStringList({"i", "id"})) << "every keystroke";
    EXPECT_TRUE(header->clearSearchButton()->isVisible());
    header->clearSearchButton()->click();
    EXPECT_EQ(header->searchText(), "");
    EXPECT_EQ(seen.last(), "");
    EXPECT_FALSE(header->clearSearchButton()->isVisible());
    EXPECT_EQ(header->searchField()->placeholderText(), "Search...");
}

TEST_F(SchemaHeader, FillsFollowTheAppearance)
{
    struct Case {
        AppearanceMode mode;
        bool editing;
        bool pending;
        QColor expected;
    };
    // The second argument picks the dark variant, so white serves the dark rows below and gray the
    // light ones.
    const QColor white = SystemColors::color(NamedTint::white, true);
    const QColor gray = SystemColors::color(NamedTint::gray, false);
    // The row with both flags set fixes the precedence: while the name is edited, the editing fill
    // wins over the pending-rename fill.
    const Case cases[] = {
        {AppearanceMode::light, false, false, SystemColors::withOpacity(gray, 0.1)},
        {AppearanceMode::light, true, false, SystemColors::withOpacity(gray, 0.15)},
        {AppearanceMode::light, false, true, QColor(255, 229, 153)},
        {AppearanceMode::dark, false, false, SystemColors::withOpacity(white, 0.06)},
        {AppearanceMode::dark, true, true, SystemColors::withOpacity(white, 0.1)},
        {AppearanceMode::dark, false, true, QColor(124, 89, 44)},
    };
    for (const Case &c : cases) {
        // A new application-wide service per case switches the mode while the header stays the
        // same object, so its fill has to follow a change made after it was built.
        AppearanceService mode{AppearanceService::Scope::application, notifications};
        mode.setMode(c.mode);
        // Passing nullopt clears the rename left by the previous case; without it a case that is
        // not pending would inherit one.
        tracker.setTableRename(c.pending ? std::optional<TableRename>(TableRename{"users", "x"}) : std::nullopt);
        // Both branches set the editing state outright, since the header carries it over from one
        // case to the next.
        if (c.editing)
            header->startEditingTableName();
        else
            header->cancelTableNameEditing();
        EXPECT_EQ(header->tableNameBackground(), c.expected) << int(c.mode) << c.editing << c.pending;
    }
}

} // namespace
