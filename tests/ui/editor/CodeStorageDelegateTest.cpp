/*
 * Drives a text storage and its delegate together, without a view, and checks what the delegate
 * works out from the edits. An edit enters through the storage, the delegate updates its line map
 * and tokens, may add or remove a matching bracket, and then passes the text and the change on.
 * Long texts are settled in part with the edit and in part later, so several tests compare the
 * late result with one made afresh. The language service is a fake whose answers can be held back
 * to fix the order of events.
 */
#include "FakeLanguageService.h"

#include "support/WaitUntil.h"
#include "support/Failure.h"
#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

namespace {

using K = TokenKind::Case;

// The storage refers to the delegate, and the delegate's callback writes to lastText through this,
// so an Editor must stay at the address where it was built. Members are built in the order they
// are declared: lastText exists before the delegate that writes to it.
struct Editor {
    explicit Editor(EditorLanguage language = EditorLanguage::javaScript())
        : storage(Theme::standardLight()), delegate(std::move(language), [this](const QString &t) { lastText = t; })
    {
        storage.setDelegate(&delegate);
    }
    void type(qint64 at, const QString &text) { storage.replaceCharacters({at, 0}, text); }
    // Reads the stored summary as it is, without settling the line first as delegate.lineInfo()
    // does. The line counts from 0 and must exist with a summary, since neither step of the lookup
    // is checked.
    const LineInfo &info(qint64 line) { return *delegate.lineMap.entry(line)->info; }
    QStringList blocks() const
    {
        QStringList result;
        for (QTextBlock b = storage.document()->begin(); b.isValid(); b = b.next())
            result.append(b.text());
        return result;
    }

    QString lastText;
    CodeStorage storage;
    CodeStorageDelegate delegate;
};

TEST(CodeStorageDelegate, RetokenisesOnlyTheEditedLine)
{
    Editor editor;
    editor.type(0, QStringLiteral("let a = 1\nlet b = 2\nlet c = 3\n"));
    editor.type(13, QStringLiteral("x"));
    EXPECT_EQ(editor.delegate.tokenInvalidationLines, 1);
    EXPECT_EQ(editor.delegate.tokenInvalidationRange, (CharacterRange{10, 11}));
    EXPECT_EQ(editor.lastText, editor.storage.string());
    EXPECT_EQ(editor.blocks(), (QStringList{"let a = 1", "letx b = 2", "let c = 3", ""}));
}

TEST(CodeStorageDelegate, NestedCommentsCarryOnToLaterLines)
{
    Editor editor;
    editor.type(0, QStringLiteral("a\nb\nc\nd"));
    editor.type(2, QStringLiteral("/"));
    editor.type(3, QStringLiteral("*"));
    EXPECT_EQ(editor.storage.string(), QStringLiteral("a\n/*b\nc\nd"));
    // The comment is left open, so the two lines below the edited one start at a new depth and
    // must be tokenised again with it.
    EXPECT_EQ(editor.delegate.tokenInvalidationLines, 3);
    for (qint64 line = 2; line < 4; ++line)
        EXPECT_EQ(editor.info(line).commentDepthStart, 1);
    editor.type(4, QStringLiteral("*/"));
    // Closing the comment changes the starting depth of the same later lines back to 0, so the
    // work again reaches down to the last line.
    EXPECT_EQ(editor.delegate.tokenInvalidationLines, 3);
    EXPECT_EQ(editor.info(3).commentDepthStart, 0);
    EXPECT_EQ(editor.info(1).commentRanges, (std::vector<CharacterRange>{{0, 4}}));

    // The keystroke after a typed opener closes the comment.
    Editor typed;
    typed.type(0, QStringLiteral("/"));
    typed.type(1, QStringLiteral("*"));
    typed.type(2, QStringLiteral("x"));
    EXPECT_EQ(typed.storage.string(), QStringLiteral("/*x*/"));
    EXPECT_EQ(typed.delegate.tokenCompletionCharacters, 2);
}

// What a line's summary says, for comparing two editors line by line.
std::tuple<qint64, qint64, qint64, qint64, qint64, std::vector<EditorToken>, std::vector<CharacterRange>>
summaryOf(const LineInfo &info)
{
    // Returned as a tuple so that one comparison covers the depths, the tokens and the comment
    // ranges together.
    return {info.commentDepthStart, info.commentDepthEnd, info.roundBracketDiff, info.curlyBracketDepthStart,
            info.curlyBracketDepthEnd, info.tokens, info.commentRanges};
}

QString numberedLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("let v%1 = { a: 'x' } // %1\n").arg(i);
    return text;
}

// The background leaves the turns of typing alone: while keys come, lines left for later wait
// (a slice would delay each keystroke's frame); once typing pauses they are settled.
TEST(CodeStorageDelegate, LinesLeftForLaterWaitForAPauseInTyping)
{
    Editor edited;
    edited.type(0, numberedLines(int(4 * CodeStorageDelegate::linesSettledWithAnEdit)));
    for (int key = 0; key < 5; ++key) {
        edited.type(edited.delegate.lineMap.entry(3)->range.location, QStringLiteral("x"));
        // Posted events and a turn of the loop give background work its chance between keys; the
        // lines must still be waiting after it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(edited.delegate.hasUnsettledLines()) << "after key " << key;
    }
    EXPECT_TRUE(waitUntil([&] { return !edited.delegate.hasUnsettledLines(); }));
}

// Every line of a long text summarised as an editor given the final text at once summarises it:
// after edits that leave lines for later, whether they are asked for or settled in the background.
TEST(CodeStorageDelegate, LinesLeftForLaterSettleAsIfTokenisedAtOnce)
{
    const qint64 budget = CodeStorageDelegate::linesSettledWithAnEdit;
    struct Case {
        const char *name;
        bool inTheBackground;
    };
    for (const Case &c : {Case{"asked for", false}, Case{"in the background", true}}) {
        SCOPED_TRACE(c.name);
        Editor edited;
        edited.type(0, numberedLines(int(4 * budget)));
        EXPECT_EQ(edited.delegate.tokenInvalidationLines, budget); // the first screens only
        EXPECT_TRUE(edited.delegate.hasUnsettledLines());
        // A comment opened on line 1 and closed on a line past what one edit settles, then a line
        // typed in between: three edits, each leaving lines for later.
        edited.type(edited.delegate.lineMap.entry(1)->range.location, QStringLiteral("/*"));
        EXPECT_LE(edited.delegate.tokenInvalidationLines, budget);
        edited.type(edited.delegate.lineMap.entry(2 * budget + 7)->range.location, QStringLiteral("*/"));
        edited.type(edited.delegate.lineMap.entry(budget / 2)->range.location, QStringLiteral("let w = 1\n"));
        const qint64 lines = edited.delegate.lineMap.count();
        if (c.inTheBackground) {
            EXPECT_TRUE(waitUntil([&] { return !edited.delegate.hasUnsettledLines(); }));
        }
        Editor reference;
        reference.type(0, edited.storage.string());
        ASSERT_EQ(reference.delegate.lineMap.count(), lines);
        for (qint64 line = 0; line < lines; ++line) {
            const LineInfo *expected = reference.delegate.lineInfo(line);
            // Asking through lineInfo() settles the line, which is what the first case tests. In
            // the background case that would hide a line the background had missed, so the stored
            // summary is read directly.
            const LineInfo *actual = c.inTheBackground ? &edited.info(line) : edited.delegate.lineInfo(line);
            ASSERT_TRUE(expected && actual) << line;
            ASSERT_EQ(summaryOf(*actual), summaryOf(*expected)) << "line " << line;
        }
        EXPECT_FALSE(edited.delegate.hasUnsettledLines());
        EXPECT_EQ(edited.info(3 * budget).commentDepthStart, 0);
        EXPECT_EQ(edited.info(budget + 3).commentDepthStart, 1);
    }
}

TEST(CodeStorageDelegate, SummarisesBracketsAndComments)
{
    Editor editor;
    editor.type(0, QStringLiteral("}}\n( // [\n/* a\nb */ c\n*/"));
    // Depths are not held at zero: two closers with nothing open leave the next line starting at
    // -2.
    EXPECT_EQ(editor.info(1).curlyBracketDepthStart, -2);
    EXPECT_EQ(editor.info(1).roundBracketDiff, 1);
    // The square bracket stands in a line comment and does not count.
    EXPECT_EQ(editor.info(1).squareBracketDiff, 0);
    // A comment that runs to the line end takes in the terminator: "// [" is four characters and
    // its range has length 5.
    EXPECT_EQ(editor.info(1).commentRanges, (std::vector<CharacterRange>{{2, 5}}));
    EXPECT_EQ(editor.info(2).commentRanges, (std::vector<CharacterRange>{{0, 5}}));
    EXPECT_EQ(editor.info(3).commentRanges, (std::vector<CharacterRange>{{0, 4}}));
    EXPECT_EQ(editor.info(4).commentDepthEnd, 0); // a stray closer changes nothing
}

TEST(CodeStorageDelegate, CompletesTokensOnTheNextKeystroke)
{
    struct Case {
        QString first;
        QString second;
        QString text;
        qint64 completed;
    };
    // Completion waits for the keystroke after the opener. A closer typed there completes nothing,
    // a newline after a curly bracket brings a second newline and the closer, so two characters,
    // and a second opener gets both closers at once.
    const Case cases[] = {
        {"(", "a", "(a)", 1},
        {"(", ")", "()", 0},
        {"{", "\n", "{\n\n}", 2},
        {"(", "(", "(())", 2},
        {"[", " ", "[ ]", 1},
    };
    for (const Case &c : cases) {
        Editor editor;
        editor.type(0, c.first);
        editor.type(1, c.second);
        EXPECT_EQ(editor.storage.string(), c.text) << c.first.toStdString() << c.second.toStdString();
        EXPECT_EQ(editor.delegate.tokenCompletionCharacters, c.completed);
    }
    Editor pasted;
    pasted.type(0, QStringLiteral("("));
    // Two characters arriving together do not count as a keystroke, so the open bracket is left
    // alone.
    pasted.type(1, QStringLiteral("ab"));
    EXPECT_EQ(pasted.storage.string(), QStringLiteral("(ab"));
}

TEST(CodeStorageDelegate, DeletesAnEmptyPairAtOnce)
{
    struct Case {
        QString text;
        qint64 at;
        QString after;
    };
    const Case cases[] = {{"()", 0, ""}, {"[]x", 0, "x"}, {"{}", 0, ""}, {"(x", 0, "x"}, {"(", 0, ""}, {"/**/", 0, "**/"}};
    for (const Case &c : cases) {
        Editor editor;
        // The text goes in by the plain path and the deletion by the ordinary one, since the
        // latter is where the partner is removed. Just a closer standing directly after the
        // deleted opener goes with it: "(x" loses one character, and a comment opener takes
        // nothing along.
        editor.storage.replaceCharactersPlainly({0, 0}, c.text);
        editor.storage.replaceCharacters({c.at, 1}, QString());
        EXPECT_EQ(editor.storage.string(), c.after) << c.text.toStdString();
    }
}

TEST(CodeStorageDelegate, TokenLookupFindsTokensAndGaps)
{
    Editor editor;
    editor.type(0, QStringLiteral("let  ab"));
    EXPECT_EQ(editor.storage.token(1).range, (CharacterRange{0, 3}));
    EXPECT_FALSE(editor.storage.token(4).token);
    // A place between tokens gives the whole gap, here the two spaces at 3 and 4, with no token.
    EXPECT_EQ(editor.storage.token(4).range, (CharacterRange{3, 2}));
    // Position 7 is the end of the text, and the lookup still answers with a range of length 1
    // there.
    EXPECT_EQ(editor.storage.token(7).range, (CharacterRange{7, 1}));
}

TEST(CodeStorageDelegate, ReportsEditsInOrderAndSkipsOneReplacement)
{
    auto service = std::make_shared<FakeLanguageService>();
    Editor editor(EditorLanguage::javaScript(service));
    // The flag covers the next change alone: the text typed here is not reported, and the flag is
    // down again at the end.
    editor.delegate.skipNextChangeNotificationToLanguageService = true;
    editor.type(0, QStringLiteral("a\nb\nc\nd\nef"));
    service->holdReports = true;
    editor.type(10, QStringLiteral("x"));
    // This edit is made while the report of the first is held, so the two must queue up and arrive
    // in the order they were made. Its line break takes the place after "b" from column 1 to the
    // start of a new line, hence one line more and a negative column change.
    editor.type(3, QStringLiteral("\n"));
    EXPECT_TRUE(service->reports.empty());
    service->holdReports = false;
    emit service->released();
    ASSERT_TRUE(waitUntil([&] { return service->reports.size() == 2; }));
    EXPECT_EQ(service->reports[0], (FakeLanguageService::Report{10, 1, 0, 1, "x"}));
    EXPECT_EQ(service->reports[1].lineChange, 1);
    EXPECT_LT(service->reports[1].columnChange, 0);
    EXPECT_FALSE(editor.delegate.skipNextChangeNotificationToLanguageService);
}

TEST(CodeStorageDelegate, SemanticTokensRefineOnlyUnchangedText)
{
    auto service = std::make_shared<FakeLanguageService>();
    Editor editor(EditorLanguage::javaScript(service));
    editor.type(0, QStringLiteral("a 'b'\nc"));
    service->tokenRequests.clear();

    service->tokenAnswer = std::vector<std::vector<EditorToken>>{
        {EditorToken{TokenKind(K::keyword), {0, 1}}, EditorToken{TokenKind(K::keyword), {2, 3}}}};
    // The answer marks both the name and the string as keywords; just the name may take the new
    // kind.
    editor.delegate.requestSemanticTokens({0, 1}, service, &editor.storage);
    ASSERT_TRUE(waitUntil([&] { return editor.info(0).tokens[0].kind.kind == K::keyword; }));
    EXPECT_EQ(editor.info(0).tokens[1].kind.kind, K::string); // strings are never refined

    service->tokenAnswer = std::vector<std::vector<EditorToken>>{{}, {}};
    editor.delegate.requestSemanticTokens({0, 3}, service, &editor.storage); // wrong size: nothing applied
    service->holdTokens = true;
    service->tokenAnswer = std::vector<std::vector<EditorToken>>{{EditorToken{TokenKind(K::keyword), {0, 1}}}};
    editor.delegate.requestSemanticTokens({1, 2}, service, &editor.storage);
    // The held answer was worked out for the old line "c". Once the line reads "cd" its ranges may
    // no longer fit, so the answer has to be dropped and the lexer's own token stays.
    editor.type(7, QStringLiteral("d")); // the text changes while the answer is on its way
    service->holdTokens = false;
    emit service->released();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.info(1).tokens[0].kind.kind, K::identifier);
}

TEST(CodeStorageDelegate, LocationServiceConvertsAndOutlivesTheDelegate)
{
    auto editor = std::make_unique<Editor>();
    editor->type(0, QStringLiteral("ab\ncd"));
    CodeStorageDelegate::LineMapLocationService service(&editor->delegate);
    EXPECT_EQ(service.lineColumn(5), (LineColumn{1, 2}));
    // A column past the line end is simply added to the line's start, while a line that does not
    // exist throws.
    EXPECT_EQ(service.characterIndex({0, 100}), 100);
    EXPECT_THROW(service.characterIndex({-1, 0}), CodeStorageDelegate::LineMapLocationService::Failure);
    EXPECT_THROW(service.lineColumn(6), CodeStorageDelegate::LineMapLocationService::Failure);
    // The length includes the terminator: "ab" and its newline make 3.
    EXPECT_EQ(service.lengthOfLine(0), 3);
    // The service holds a plain reference to a delegate it does not own and has to notice that it
    // is gone: the length becomes empty, and conversions throw with a reason of their own.
    editor.reset();
    EXPECT_EQ(service.lengthOfLine(0), std::nullopt);
    try {
        service.lineColumn(0);
        FAIL();
    } catch (const CodeStorageDelegate::LineMapLocationService::Failure &failure) {
        EXPECT_EQ(failure.error, CodeStorageDelegate::LineMapLocationService::ConversionError::lineMapUnavailable);
    }
}

// Runs a task to its end; true when it threw a LanguageServiceError (anything else fails the test).
bool runThrows(QCoro::Task<void> task)
{
    const std::exception_ptr thrown = exceptionOf(std::move(task));
    const bool languageError = caught<LanguageServiceError>(thrown).has_value();
    // The two agree when nothing was thrown or when a LanguageServiceError was; an exception of
    // another type makes them differ and its text is printed.
    EXPECT_EQ(bool(thrown), languageError) << failureOf(thrown).toStdString();
    return languageError;
}

TEST(CodeStorageDelegate, LanguageChangesStopTheOldService)
{
    auto service = std::make_shared<FakeLanguageService>();
    Editor editor(EditorLanguage::javaScript(service));
    editor.type(0, QStringLiteral("select"));
    auto other = std::make_shared<FakeLanguageService>();
    EXPECT_FALSE(runThrows(editor.delegate.changeLanguage(EditorLanguage::javaScript(other), &editor.storage)));
    EXPECT_EQ(service->stops, 1);
    EXPECT_EQ(editor.info(0).tokens[0].kind.kind, K::identifier); // same name: not re-tokenised
    other->failStop = true;
    EXPECT_TRUE(runThrows(editor.delegate.changeLanguage(EditorLanguage::sqlite(), &editor.storage)));
    // The old service is stopped before the language is replaced, so a failed stop leaves the old
    // language in place and the change can be tried again.
    EXPECT_EQ(editor.delegate.language.name, QStringLiteral("JavaScript"));
    other->failStop = false;
    EXPECT_FALSE(runThrows(editor.delegate.changeLanguage(EditorLanguage::sqlite(), &editor.storage)));
    // The new name brings new token rules: "select" was an identifier in JavaScript and is a
    // keyword in SQLite.
    EXPECT_EQ(editor.info(0).tokens[0].kind.kind, K::keyword);
}

} // namespace
