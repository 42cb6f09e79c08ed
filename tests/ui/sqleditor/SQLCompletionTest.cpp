/*
 * Checks SQL completion from the bottom up: fuzzy scores, ranking, the parser for tokens and table
 * references, and then the language service over a fake Postgres connection. The first three tests
 * call free functions and need no set-up. The service tests share a fixture that connects through
 * the fake driver; most of their checks set the document text, ask for completions at its end and
 * look labels up by item id. Table and column names come from the fake's data, so a change to
 * SetUp can shift many expected lists.
 */
#include "ui/sqleditor/EditorFakeDriver.h"

#include "support/QStringPrinting.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/sqleditor/completion/SQLAutocompleteLanguageService.h"

#include <gtest/gtest.h>

using namespace SQLCompletionCandidates;
using CompletionKind = CompletionDisplayInfo::Kind;

TEST(SQLCompletionScoring, WorkedExamples)
{
    // The candidate goes first and the query second. An empty optional means no match, which is
    // not the same as a low score.
    const auto score = [](const QString &candidate, const QString &query) {
        return fuzzyScore(ScoringBuffers::make(candidate), ScoringBuffers::make(query));
    };
    EXPECT_EQ(score(QStringLiteral("SELECT"), QStringLiteral("sel")), 140);
    // Matching ignores case, but exact case earns more: the three letters of SEL bring 9 more than
    // sel, 149 against 140.
    EXPECT_EQ(score(QStringLiteral("SELECT"), QStringLiteral("SEL")), 149);
    // The matched letters needn't be neighbours, here the o and i that start the two words, but
    // they must come in the order of the query. That is why ca finds nothing in abc below, and a
    // query longer than its candidate can't match either.
    EXPECT_EQ(score(QStringLiteral("order_items"), QStringLiteral("oi")), 120);
    EXPECT_EQ(score(QStringLiteral("ab"), QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(score(QStringLiteral("abc"), QStringLiteral("ca")), std::nullopt);
    // Camel humps earn their bonus.
    EXPECT_GT(*score(QStringLiteral("orderItems"), QStringLiteral("oi")), *score(QStringLiteral("orderitems"), QStringLiteral("oi")));
    // A letter sets the same bit in either case, counted from a, so a sets bit 0 and Z sets bit
    // 25. The digit 9 sets 26 + 9 = 35. The underscore and é together account for nothing beyond
    // bit 36.
    EXPECT_EQ(ScoringBuffers::make(QStringLiteral("a_Z9é")).mask, (1ull << 0) | (1ull << 25) | (1ull << 35) | (1ull << 36));
    // One step of a hash that starts at 5381 and multiplies by 33 before adding the character:
    // 177573 + 97 = 177670.
    EXPECT_EQ(identityHash(QStringLiteral("a")), 5381 * 33 + 'a');
}

TEST(SQLCompletionScoring, RankingOrderAndItems)
{
    const std::vector<CompletionCandidate> keywords = SQLCompletionCandidates::keywords({QStringLiteral("SELECT"), QStringLiteral("DELETE")});
    // The current schema is public, so Accounts keeps a bare label, while the two orders tables
    // are told apart by the schema put in front.
    const std::vector<CompletionCandidate> tables = SQLCompletionCandidates::tables(
        {{QStringLiteral("orders"), QStringLiteral("sales"), QStringLiteral("table")},
         {QStringLiteral("orders"), QStringLiteral("archive"), QStringLiteral("base table")},
         {QStringLiteral("Accounts"), QStringLiteral("public"), QStringLiteral("view")}},
        QStringLiteral("public"), true, DatabaseType::postgres);
    const std::vector<CompletionCandidate> columns = SQLCompletionCandidates::columns(
        {DatabaseSchemaInfo{std::nullopt, QStringLiteral("zeta"), QStringLiteral("text")}}, DatabaseType::postgres);
    // Ranking works on pointers into the three vectors above, so these must stay alive and
    // unchanged for as long as a ranked list is used.
    std::vector<const CompletionCandidate *> all;
    for (const auto *list : {&keywords, &tables, &columns})
        for (const CompletionCandidate &c : *list)
            all.push_back(&c);
    const auto labels = [](const std::vector<Ranked> &ranked) {
        QStringList out;
        for (const Ranked &r : ranked)
            out.append(r.candidate->label);
        return out;
    };
    // Empty prefix: kinds in order column, keyword, function, table; labels alphabetically.
    EXPECT_EQ(labels(rank(all, QString(), std::nullopt)),
              (QStringList{"zeta", "DELETE", "SELECT", "Accounts", "archive.orders", "sales.orders"}));
    // A preferred kind comes first.
    EXPECT_EQ(labels(rank(all, QString(), CompletionKind::table)).first(), QStringLiteral("Accounts"));
    // "sel" cannot match DELETE (no s): it takes -1000 but stays in the list.
    const std::vector<Ranked> sel = rank(all, QStringLiteral("sel"), std::nullopt);
    EXPECT_EQ(sel.front().candidate->label, QStringLiteral("SELECT"));
    // The same 140 as the plain fuzzy score of this pair, so ranking without a preferred kind adds
    // nothing to it here.
    EXPECT_EQ(sel.front().score, 140);
    for (const Ranked &r : sel) {
        if (r.candidate->label == QLatin1String("DELETE")) {
            EXPECT_EQ(r.score, -1000);
        }
    }
    // Two tables of one name in other schemas: distinct labels and ids; details capitalised.
    EXPECT_NE(tables[0].id, tables[1].id);
    EXPECT_EQ(tables[1].detail, QStringLiteral("Base Table"));
    EXPECT_EQ(tables[2].label, QStringLiteral("Accounts"));

    const std::vector<CompletionItem> made = items(sel, CharacterRange{4, 3});
    EXPECT_TRUE(made.front().selected);
    EXPECT_FALSE(made.back().selected);
    // The sort text is the place in the ranking, padded to four digits, and then the label in
    // lower case. The padding keeps place 10 behind place 9 when the texts are sorted as strings.
    EXPECT_EQ(made.front().sortText, QStringLiteral("0000-select"));
    EXPECT_EQ(made.front().insertRange, (CharacterRange{4, 3}));

    // More than 50 candidates are cut at 50.
    QList<TableSummary> many;
    // The 80 names, t0 to t79, all hold the letter t, so it is the limit and not the match that
    // shortens the list.
    for (int i = 0; i < 80; ++i)
        many.append({QStringLiteral("t%1").arg(i), std::nullopt, QStringLiteral("table")});
    const std::vector<CompletionCandidate> manyTables = SQLCompletionCandidates::tables(many, std::nullopt, true, DatabaseType::postgres);
    std::vector<const CompletionCandidate *> pointers;
    for (const CompletionCandidate &c : manyTables)
        pointers.push_back(&c);
    EXPECT_EQ(rank(pointers, QStringLiteral("t"), std::nullopt).size(), 50u);
}

TEST(SQLCompletionParsing, TokensReferencesAndQualifiers)
{
    using namespace SQLCompletionParsing;
    // The combining accent after é stays in the same word, and a quoted name is one token that
    // keeps its quotes in the raw text. The normalized text drops the quotes and folds the case,
    // so "My Col" becomes my col.
    const QList<SQLToken> tokens = tokenize(QStringLiteral("select \"My Col\", [b] from x.`T` where é\u0301a = $1"));
    QStringList raw, normalized;
    for (const SQLToken &token : tokens) {
        raw.append(token.rawText);
        normalized.append(token.normalizedText);
    }
    EXPECT_EQ(raw, (QStringList{"select", "\"My Col\"", ",", "[b]", "from", "x", ".", "`T`", "where", "é\u0301a", "=", "$1"}));
    EXPECT_EQ(normalized.at(1), QStringLiteral("my col"));
    // An unterminated quote runs to the end as one word.
    EXPECT_EQ(tokenize(QStringLiteral("select \"abc def")).last().rawText, QStringLiteral("\"abc def"));

    struct RefCase {
        QString statement;
        QList<TableReference> references;
    };
    const std::optional<QString> schema = QStringLiteral("public");
    // A table written without a schema gets the default, public here. A clause word such as set
    // isn't taken for an alias, quotes are dropped while the case of Items is kept, and of the
    // comma list a, b the first table alone is returned. A bracket where a name should stand gives
    // no reference.
    const RefCase refs[] = {
        {QStringLiteral("select * from sales.orders o where"), {{"orders", QStringLiteral("sales"), QStringLiteral("o")}}},
        {QStringLiteral("update users set"), {{"users", schema, std::nullopt}}},
        {QStringLiteral("from orders as o join \"Items\" i"),
         {{"orders", schema, QStringLiteral("o")}, {"Items", schema, QStringLiteral("i")}}},
        {QStringLiteral("select * from a, b"), {{"a", schema, std::nullopt}}},
        {QStringLiteral("select * from ("), {}},
    };
    for (const RefCase &c : refs)
        EXPECT_EQ(tableReferences(tokenize(c.statement), schema), c.references) << c.statement.toStdString();

    struct QualifierCase {
        QString text;
        std::optional<QString> qualifier;
    };
    // The qualifier is the bare word before the dot, and a space between the two is allowed. A
    // quoted word, a dot with nothing before it and a text without a dot give none.
    const QualifierCase qualifiers[] = {
        {QStringLiteral("select o."), QStringLiteral("o")},
        {QStringLiteral("select a ."), QStringLiteral("a")},
        {QStringLiteral("select \"o\"."), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("select 1"), std::nullopt},
    };
    for (const QualifierCase &c : qualifiers)
        EXPECT_EQ(qualifierBeforeDot(c.text, c.text.size()), c.qualifier) << c.text.toStdString();
    // "a. " has a space after the dot: the prefix starts after the space, so there is no qualifier.
    EXPECT_EQ(qualifierBeforeDot(QStringLiteral("a. "), 3), std::nullopt);
    // Ranges are a start and a length in UTF-16 units: ord starts at 7 and is 3 long. The emoji
    // takes two units and isn't part of a word, so the prefix at 4 is empty.
    EXPECT_EQ(prefixRange(QStringLiteral("select ord"), 10), (std::pair<qint64, qint64>{7, 3}));
    EXPECT_EQ(prefixRange(QStringLiteral("x 😀"), 4), (std::pair<qint64, qint64>{4, 0}));
    // The text is cut at the cursor and after the last semicolon before it. Here units 9 to 18 are
    // left, and the leading space is kept.
    EXPECT_EQ(statementBefore(QStringLiteral("select 1; select 2 fr"), 19), QStringLiteral(" select 2 "));
    EXPECT_EQ(statementBefore(QStringLiteral("select 1;"), 9), QString());
}

namespace {

class CompletionService : public testing::Test {
protected:
    void SetUp() override
    {
        editor->schemas = {QStringLiteral("public"), QStringLiteral("sales")};
        editor->columns.insert(QStringLiteral("orders"),
                               {DatabaseSchemaInfo{std::nullopt, QStringLiteral("order_id"), QStringLiteral("integer"), QStringLiteral("int4")},
                                DatabaseSchemaInfo{std::nullopt, QStringLiteral("total"), QStringLiteral("numeric")}});
        editor->columns.insert(QStringLiteral("customers"),
                               {DatabaseSchemaInfo{std::nullopt, QStringLiteral("customer_name"), QStringLiteral("text")}});
        // One collection in the schema the tests select, one without a schema and one in another
        // schema. With public selected they appear as orders, customers and sales.ledger.
        control->collections = {CollectionWrapper{"orders", "orders", "table", QStringLiteral("public")},
                                CollectionWrapper{"customers", "customers", "table", std::nullopt},
                                CollectionWrapper{"ledger", "ledger", "view", QStringLiteral("sales")}};
        auto record = makeConnection(DatabaseType::postgres, QStringLiteral("postgresql://u@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        // The factory has to be in place before connect(), so that the connection is made over the
        // fake and not to a real server.
        instance->databaseService()->setDriverFactory(
            [this](DatabaseType) { return std::make_unique<EditorFakeDriver>(control, editor); });
        awaitTask(instance->connect());
        service = std::make_unique<SQLAutocompleteLanguageService>(instance);
    }
    void TearDown() override
    {
        // The service was built on the instance, so it goes first, while the instance is still
        // open.
        service.reset();
        awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }
    // Labels of the answer with the cursor at the end of the text.
    QStringList complete(const QString &text)
    {
        // The text must be set before completions are asked for, since the answer is worked out
        // from it. The cursor offset counts UTF-16 units, as QString::size() does.
        service->setDocumentText(text);
        QStringList labels;
        for (const CompletionItem &item : awaitTask(service->completions(text.size(), CompletionTrigger::standard())).items)
            labels.append(service->displayInfo(item.id)->label);
        return labels;
    }

    // The inserted text of each proposal, by label, with the cursor at the end of the text.
    QHash<QString, QString> inserted(const QString &text)
    {
        service->setDocumentText(text);
        // Keyed by label, so of several proposals that share a label just the last would be kept.
        QHash<QString, QString> texts;
        for (const CompletionItem &item : awaitTask(service->completions(text.size(), CompletionTrigger::standard())).items)
            texts.insert(service->displayInfo(item.id)->label, item.insertText);
        return texts;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    std::shared_ptr<EditorFakeControl> editor = std::make_shared<EditorFakeControl>();
    // Not owned here: it is looked up in the connection service, and TearDown closes it there.
    ConnectionInstance *instance = nullptr;
    std::unique_ptr<SQLAutocompleteLanguageService> service;
};

} // namespace

TEST_F(CompletionService, EachContextRow)
{
    instance->databaseService()->selectSchema(QStringLiteral("public"));
    struct Case {
        const char *name;
        QString text;
        QStringList first; // the leading labels
        std::optional<qsizetype> count;
    };
    // Rows with a count fix the length of the list; the others check the leading labels and leave
    // open what follows. The three names after PUBLIC. are the fake's whole collection list,
    // ledger of sales among them, so that row checks the match of the schema in another case and
    // the bare labels, not a filter by schema.
    const Case cases[] = {
        {"table context after FROM", QStringLiteral("SELECT * FROM "), {"customers", "orders", "sales.ledger"}, 3},
        {"general with the one table's columns", QStringLiteral("SELECT * FROM orders WHERE "), {"order_id", "total"}, {}},
        {"alias qualifier gives its columns", QStringLiteral("SELECT * FROM orders o JOIN customers c ON o."),
         {"order_id", "total"}, 2},
        {"schema qualifier gives bare names", QStringLiteral("SELECT * FROM PUBLIC."), {"customers", "ledger", "orders"}, 3},
        {"table of the schema as qualifier", QStringLiteral("orders."), {"order_id", "total"}, 2},
        {"unknown qualifier gives nothing", QStringLiteral("nothing."), {}, 0},
        {"a reference already there: general", QStringLiteral("SELECT * FROM orders JOIN "), {"order_id"}, {}},
        {"only after the last semicolon", QStringLiteral("SELECT * FROM orders; SELECT "), {"*"}, {}},
        {"prefix ranks", QStringLiteral("SELECT * FROM orders WHERE tot"), {"total"}, {}},
    };
    for (const Case &c : cases) {
        const QStringList labels = complete(c.text);
        // mid() stops at the end of a short list, so a missing label shows as a failed comparison
        // and not as an access out of range.
        EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << c.name;
        if (c.count) {
            EXPECT_EQ(labels.size(), *c.count) << c.name;
        }
    }
    // Keywords are preferred after SELECT without a table, columns after WHERE with one.
    EXPECT_EQ(complete(QStringLiteral("SELECT ")).first(), QStringLiteral("*"));
    // Display details are fetched from the service by the item's id. An id it doesn't know, such
    // as 12345 below, yields an empty optional.
    const std::optional<CompletionDisplayInfo> info = service->displayInfo(
        awaitTask(service->completions(0, CompletionTrigger::standard())).items.front().id);
    ASSERT_TRUE(info);
    EXPECT_FALSE(service->displayInfo(12345).has_value());
}

TEST_F(CompletionService, FailedFetchesAreAskedAgain)
{
    instance->databaseService()->selectSchema(QStringLiteral("public"));
    // The schema list and the collection list both fail at first. The same service is kept
    // throughout, so the full answers further down show that a failed fetch isn't remembered as an
    // empty list.
    editor->failSchemas = true;
    control->listCollectionsError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("down"));
    EXPECT_TRUE(complete(QStringLiteral("public.")).isEmpty());
    // Looks for orders alone, since other proposals, such as keywords with these letters, may
    // still be offered.
    EXPECT_FALSE(complete(QStringLiteral("ord")).contains(QStringLiteral("orders")));
    editor->failSchemas = false;
    control->listCollectionsError.reset();
    EXPECT_EQ(complete(QStringLiteral("public.")).size(), 3);
    EXPECT_EQ(complete(QStringLiteral("ord")).first(), QStringLiteral("orders"));
    // Now cached: a later failure does not show.
    const int fetches = editor->schemaFetches;
    complete(QStringLiteral("public."));
    // The fake counts a fetch before it decides to fail, so an equal count means the driver wasn't
    // asked for schemas at all.
    EXPECT_EQ(editor->schemaFetches, fetches);
}

TEST_F(CompletionService, DocumentChangesAndEmptyAnswers)
{
    struct Case {
        qint64 location, change;
        QString text;
        QString expected;
    };
    // The change is the difference in length, so an edit replaces text.size() - change units at
    // the location. For Z with 0 that is one unit, the c; for the empty text with -2 it is two,
    // bc. The last row asks for five units from 4 where two are left, so just ef goes.
    const Case cases[] = {
        {3, 1, QStringLiteral("X"), QStringLiteral("abcXdef")},         // insert
        {1, -2, QString(), QStringLiteral("adef")},                     // delete two
        {2, 0, QStringLiteral("Z"), QStringLiteral("abZdef")},          // replace one
        {99, 2, QStringLiteral("!!"), QStringLiteral("abcdef!!")},      // past the end: at the end
        {4, -5, QString(), QStringLiteral("abcd")},                     // runs past the end: up to it
    };
    for (const Case &c : cases) {
        // Opens the text afresh for each row, because an edit changes the copy the service holds.
        awaitTask(service->openDocument(QStringLiteral("abcdef"), nullptr));
        awaitTask(service->reportEdit(c.location, c.change, 0, 0, c.text));
        EXPECT_EQ(service->documentText(), c.expected);
    }
    EXPECT_TRUE(service->isDocumentOpen());
    awaitTask(service->stop());
    EXPECT_FALSE(service->isDocumentOpen());
    EXPECT_EQ(service->documentText(), QString());
    // A stopped service still answers without failing: three entries here for the bounds 2 and 5,
    // then no info and no diagnostics.
    EXPECT_EQ(awaitTask(service->semanticTokens(LineRange{2, 5})).size(), 3u);
    EXPECT_FALSE(awaitTask(service->info(0)).has_value());
    EXPECT_TRUE(service->diagnostics().empty());
    EXPECT_EQ(service->completionTriggerCharacters(), (std::vector<QChar>{u'.', u' '}));
    // Never opened, empty text: the general context with an empty prefix.
    EXPECT_EQ(complete(QString()).first(), QStringLiteral("*"));
}

TEST_F(CompletionService, InsertsNamesAsTheServerReadsThemBack)
{
    instance->databaseService()->selectSchema(QStringLiteral("public"));
    // Replaces the fixture's collections before the first completion is asked for, because the
    // service keeps names it has fetched. The new ones bring capitals, reserved words, a space and
    // a function with its argument list.
    control->collections = {CollectionWrapper{"1", "OrderItems", "table", QStringLiteral("public")},
                            CollectionWrapper{"2", "order", "table", QStringLiteral("public")},
                            CollectionWrapper{"3", "orders", "table", QStringLiteral("public")},
                            CollectionWrapper{"4", "ledger", "view", QStringLiteral("Sales")},
                            CollectionWrapper{"5", "Year End", "table", QStringLiteral("select")},
                            CollectionWrapper{"6", "Totals(integer)", "function", QStringLiteral("public")}};
    editor->columns.insert(QStringLiteral("OrderItems"),
                           {DatabaseSchemaInfo{std::nullopt, QStringLiteral("Quantity"), QStringLiteral("integer")},
                            DatabaseSchemaInfo{std::nullopt, QStringLiteral("unit price"), QStringLiteral("numeric")},
                            DatabaseSchemaInfo{std::nullopt, QStringLiteral("user"), QStringLiteral("text")},
                            DatabaseSchemaInfo{std::nullopt, QStringLiteral("2nd"), QStringLiteral("text")},
                            DatabaseSchemaInfo{std::nullopt, QStringLiteral("plain"), QStringLiteral("text")}});
    struct Case {
        QString text;
        QString label;
        QString insertText;
    };
    // Postgres folds an unquoted name to lower case and treats order, select and user as reserved
    // words, so such names need quotes, as do those with a space or a leading digit. Each part is
    // quoted by itself, "Sales".ledger and not "Sales.ledger", and a function's argument list
    // stays outside the quotes.
    const Case cases[] = {
        {QStringLiteral("SELECT * FROM "), QStringLiteral("OrderItems"), QStringLiteral("\"OrderItems\"")},
        {QStringLiteral("SELECT * FROM "), QStringLiteral("order"), QStringLiteral("\"order\"")},
        {QStringLiteral("SELECT * FROM "), QStringLiteral("orders"), QStringLiteral("orders")},
        {QStringLiteral("SELECT * FROM "), QStringLiteral("Sales.ledger"), QStringLiteral("\"Sales\".ledger")},
        {QStringLiteral("SELECT * FROM "), QStringLiteral("select.Year End"), QStringLiteral("\"select\".\"Year End\"")},
        {QStringLiteral("SELECT * FROM "), QStringLiteral("Totals(integer)"), QStringLiteral("\"Totals\"(integer)")},
        // A schema qualifier typed by the user gives bare labels, quoted all the same.
        {QStringLiteral("SELECT * FROM public."), QStringLiteral("OrderItems"), QStringLiteral("\"OrderItems\"")},
        {QStringLiteral("SELECT * FROM \"OrderItems\" WHERE "), QStringLiteral("Quantity"), QStringLiteral("\"Quantity\"")},
        {QStringLiteral("SELECT * FROM \"OrderItems\" WHERE "), QStringLiteral("unit price"), QStringLiteral("\"unit price\"")},
        {QStringLiteral("SELECT * FROM \"OrderItems\" WHERE "), QStringLiteral("user"), QStringLiteral("\"user\"")},
        {QStringLiteral("SELECT * FROM \"OrderItems\" WHERE "), QStringLiteral("2nd"), QStringLiteral("\"2nd\"")},
        {QStringLiteral("SELECT * FROM \"OrderItems\" WHERE "), QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("SELECT * FROM \"OrderItems\" o WHERE o."), QStringLiteral("Quantity"), QStringLiteral("\"Quantity\"")},
        // Keywords and functions go as they are.
        {QStringLiteral("SELECT * FROM \"OrderItems\" "), QStringLiteral("ORDER BY"), QStringLiteral("ORDER BY")},
        {QStringLiteral("SELECT COU"), QStringLiteral("COUNT"), QStringLiteral("COUNT")},
    };
    for (const Case &c : cases) {
        const QHash<QString, QString> texts = inserted(c.text);
        // value() would give an empty text for a missing label, so presence is checked first, with
        // a message that names the label.
        ASSERT_TRUE(texts.contains(c.label)) << c.text.toStdString() << " offers no " << c.label.toStdString();
        EXPECT_EQ(texts.value(c.label), c.insertText) << c.text.toStdString() << " / " << c.label.toStdString();
    }
}
