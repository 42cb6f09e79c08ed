/*
 * Takes an AI fix from its request to its end and checks what the editor should then hold. A fix
 * begins with the failing statement and a snapshot of the editor's text and selection; offering a
 * suggestion ends the loading, and fail, reject or accept closes the fix. Failing and rejecting
 * hand the snapshot back, while accepting yields the text with the suggestion put in place.
 * Accepting needs an offered suggestion; a request can be rejected without one.
 */
#include "support/QStringPrinting.h"

#include "ui/editor/EditorSelection.h"
#include "ui/sqleditor/SQLEditorAIFix.h"

#include <gtest/gtest.h>

namespace {

const QString editorText = QStringLiteral("select 1;\nselec 2;\nselect 3;");

// The fix state after its request started for the second statement.
SQLEditorAIFix requested()
{
    SQLEditorAIFix fix;
    // The first line and its newline take 10 units, so the second statement starts at offset 10
    // and is 8 long.
    fix.begin(QStringLiteral("selec 2;"), {editorText, selection(10, 8)});
    return fix;
}

TEST(SQLEditorAIFix, EveryEndOfAFixLeavesTheEditorAsItWasOrWithTheFixInPlace)
{
    enum class End { fail, reject, accept };
    struct Case {
        const char *name;
        bool offered;
        End end;
        QString text;
        std::optional<CodeEditorTypes::Position> position;
    };
    // The accepted selection grows from 8 to 9 because "select 2;" is one letter longer than the
    // text it replaces.
    const Case cases[] = {
        {"a failed request", false, End::fail, editorText, selection(10, 8)},
        {"a rejected fix", true, End::reject, editorText, selection(10, 8)},
        {"a rejected request", false, End::reject, editorText, selection(10, 8)},
        {"an accepted fix", true, End::accept, QStringLiteral("select 1;\nselect 2;\nselect 3;"), selection(10, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SQLEditorAIFix fix = requested();
        EXPECT_TRUE(fix.isLoading());
        EXPECT_TRUE(fix.isShown());
        EXPECT_TRUE(fix.showingInlineDiff());
        EXPECT_EQ(fix.statement(), "selec 2;");
        if (c.offered) {
            fix.offer(QStringLiteral("select 2;"));
            EXPECT_FALSE(fix.isLoading());
            EXPECT_EQ(fix.suggestion(), QString("select 2;"));
        }
        QString text;
        std::optional<CodeEditorTypes::Position> position;
        switch (c.end) {
        case End::fail:
        case End::reject: {
            const SQLEditorAIFix::EditorText editor = c.end == End::fail ? fix.fail() : fix.reject();
            text = editor.text;
            position = editor.position;
            break;
        }
        case End::accept: {
            const std::optional<SQLEditorText::Replacement> replacement = fix.accept();
            // Stops here if nothing was accepted, before the empty optional is read.
            ASSERT_TRUE(replacement);
            text = replacement->text;
            position = replacement->position;
            break;
        }
        }
        EXPECT_EQ(text, c.text);
        ASSERT_TRUE(position);
        // Compares the selections alone; other parts of the position aren't checked.
        EXPECT_EQ(position->selections, c.position->selections);
        EXPECT_FALSE(fix.isShown());
        EXPECT_FALSE(fix.showingInlineDiff()) << "the editor shows its own text again";
        EXPECT_FALSE(fix.suggestion());
    }
}

TEST(SQLEditorAIFix, NothingIsAcceptedUntilAFixIsOffered)
{
    SQLEditorAIFix fix = requested();
    EXPECT_FALSE(fix.accept());
    EXPECT_TRUE(fix.showingInlineDiff()) << "a refused accept leaves the request under way";
    fix.offer(QStringLiteral("select 2;"));
    // A new failure drops the old fix: it can no longer be accepted.
    fix.dropSuggestion();
    EXPECT_FALSE(fix.accept());
    // Dropping the suggestion leaves the snapshot in place, so the original text can still be
    // handed back.
    EXPECT_EQ(fix.reject().text, editorText);
    EXPECT_TRUE(fix.statement().isEmpty());
}

} // namespace
