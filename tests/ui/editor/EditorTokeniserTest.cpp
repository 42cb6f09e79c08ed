/*
 * Checks the editor tokeniser and the language definitions it is built from. The tokenising tests
 * go through one helper, which builds a tokeniser for a language, runs it over a text from a given
 * start state and pairs each token's kind with the text it covers. The remaining tests look at a
 * definition directly: its keyword list against the linked SQLite, its number pattern alone, and a
 * pattern that cannot compile. No state is shared between tests.
 */
#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/language/EditorTokeniser.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>

namespace {

using K = TokenKind::Case;

std::vector<std::pair<K, QString>> kinds(const EditorLanguage &language, const QString &text,
                                         TokeniserState state = TokeniserState::code())
{
    std::vector<std::pair<K, QString>> result;
    const std::optional<EditorTokeniser> tokeniser = EditorTokeniser::make(language);
    EXPECT_TRUE(tokeniser);
    // Ranges index the QString, so they count UTF-16 units, not UTF-8 bytes.
    for (const EditorToken &token : tokeniser->tokenise(text, state))
        result.emplace_back(token.kind.kind, text.mid(token.range.location, token.range.length));
    return result;
}

// The list must match the linked SQLite exactly, so a library whose keyword set differs fails here
// until the list follows. The comparison is case-sensitive and a duplicate entry fails it too.
TEST(EditorTokeniser, SQLiteKeywordsAreSQLitesOwn)
{
    QStringList expected;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
        const char *name = nullptr;
        int length = 0;
        sqlite3_keyword_name(i, &name, &length);
        // SQLite does not null-terminate the name, so the length is required.
        expected.append(QString::fromLatin1(name, length));
    }
    QStringList actual = EditorLanguage::sqlite().reservedIdentifiers;
    expected.sort();
    actual.sort();
    EXPECT_EQ(actual, expected);
}

TEST(EditorTokeniser, TokenisesEachLanguage)
{
    struct Case {
        EditorLanguage language;
        QString text;
        std::vector<std::pair<K, QString>> tokens;
    };
    // Text that yields no token is simply absent from the expected list: spaces, the words inside
    // the nested comment, the braces in SQL, and the é that leaves only "caf" in JavaScript.
    const Case cases[] = {
        {EditorLanguage::sqlite(), "select \"a\"\"b\", `c` from [t] -- x(",
         {{K::keyword, "select"}, {K::identifier, "\"a\"\"b\""}, {K::symbol, ","}, {K::identifier, "`c`"},
          {K::keyword, "from"}, {K::squareBracketOpen, "["}, {K::identifier, "t"}, {K::squareBracketClose, "]"},
          {K::singleLineComment, "-- x("}}},
        {EditorLanguage::sqlite(), "x <> 'it''s' /* a /* b */ c */ 1.5e3 0x1F",
         {{K::identifier, "x"}, {K::symbol, "<>"}, {K::string, "'it''s'"}, {K::nestedCommentOpen, "/*"},
          {K::nestedCommentOpen, "/*"}, {K::nestedCommentClose, "*/"}, {K::nestedCommentClose, "*/"},
          {K::number, "1.5e3"}, {K::number, "0x1F"}}},
        {EditorLanguage::sqlite(), "SeLeCt {x}", {{K::keyword, "SeLeCt"}, {K::identifier, "x"}}},
        {EditorLanguage::javaScript(), "const f = (a) => a === \"q\\\"\" // c",
         {{K::keyword, "const"}, {K::identifier, "f"}, {K::symbol, "="}, {K::roundBracketOpen, "("},
          {K::identifier, "a"}, {K::roundBracketClose, ")"}, {K::symbol, "=>"}, {K::identifier, "a"},
          {K::symbol, "==="}, {K::string, "\"q\\\"\""}, {K::singleLineComment, "// c"}}},
        {EditorLanguage::javaScript(), "café True -5", {{K::identifier, "caf"}, {K::identifier, "True"}, {K::number, "-5"}}},
        {EditorLanguage::mongoDB(), "db.users.find({$match: 名前})",
         {{K::keyword, "db"}, {K::symbol, "."}, {K::identifier, "users"}, {K::symbol, "."}, {K::keyword, "find"},
          {K::roundBracketOpen, "("}, {K::curlyBracketOpen, "{"}, {K::identifier, "$match"}, {K::symbol, ":"},
          {K::identifier, "名前"}, {K::curlyBracketClose, "}"}, {K::roundBracketClose, ")"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kinds(c.language, c.text), c.tokens) << c.text.toStdString();
}

TEST(EditorTokeniser, InsideACommentOnlyDelimitersCount)
{
    EXPECT_EQ(kinds(EditorLanguage::sqlite(), "a 'b' */ c", TokeniserState::nestedComment(1)),
              (std::vector<std::pair<K, QString>>{{K::nestedCommentClose, "*/"}, {K::identifier, "c"}}));
}

TEST(EditorTokeniser, NumberPatternOfTheScripts)
{
    // The group keeps every alternative of the pattern behind the \A anchor. The end stays open,
    // so "1e+" can match just "1".
    const QRegularExpression number(QStringLiteral("\\A(?:") + *EditorLanguage::javaScript().numberPattern
                                    + QStringLiteral(")"));
    const std::pair<const char *, const char *> cases[] = {
        {"0x", "0"}, {"0x1_F", "0x1_F"}, {"-5", "-5"}, {"1_000_000", "1_000_000"}, {"1_", "1_"},
        {"1e", "1"}, {"1e+", "1"}, {"1.", "1"}, {".5", ".5"}, {"3.14e2", "3.14e2"},
    };
    for (const auto &[text, match] : cases)
        EXPECT_EQ(number.match(QString::fromLatin1(text)).captured(), QString::fromLatin1(match)) << text;
    EXPECT_FALSE(number.match(QStringLiteral("_1")).hasMatch());
}

TEST(EditorTokeniser, AnInvalidPatternGivesNoTokeniser)
{
    EditorLanguage language = EditorLanguage::plainText();
    // The unclosed group makes the regular expression invalid, and make reports that with an empty
    // optional.
    language.stringPattern = QStringLiteral("(unclosed");
    EXPECT_FALSE(EditorTokeniser::make(language));
}

} // namespace
