#include "services/formatters/JSFormatter.h"
#include "services/formatters/QueryFormatters.h"
#include "services/formatters/SQLFormatter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

// Outside any namespace: the resource initialiser is declared where it is called.
static void initResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

class Formatters : public testing::Test {
protected:
    static void SetUpTestSuite() { initResources(); }
    QueryFormatters formatters;
};

} // namespace

TEST_F(Formatters, SQLPerDialect)
{
    struct Case {
        SQLFormatter::Dialect dialect;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {SQLFormatter::Dialect::postgresql, QStringLiteral("select id, name from users where id = 1"),
         QStringLiteral("SELECT\n  id,\n  name\nFROM\n  users\nWHERE\n  id = 1")},
        // The postgresql dialect knows the jsonb operators; the text keeps them.
        {SQLFormatter::Dialect::postgresql, QStringLiteral("select data ?| array['a'] from t"),
         QStringLiteral("SELECT\n  data ?| ARRAY['a']\nFROM\n  t")},
        {SQLFormatter::Dialect::mysql, QStringLiteral("select `a` from `t`; select 1"),
         QStringLiteral("SELECT\n  `a`\nFROM\n  `t`;\n\nSELECT\n  1")},
        {SQLFormatter::Dialect::sqlite, QStringLiteral("select count(*) from t"),
         QStringLiteral("SELECT\n  COUNT(*)\nFROM\n  t")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatters.sql().format(c.input, c.dialect), c.expected) << c.input.toStdString();
}

TEST_F(Formatters, RejectedOrUnloadedTextComesBackUnchanged)
{
    const QString broken = QStringLiteral("select 'unterminated");
    EXPECT_EQ(formatters.sql().format(broken, SQLFormatter::Dialect::postgresql), broken);
    // A library that throws: the wrapper turns it into null and the text comes back.
    QTemporaryDir folder;
    QFile throwing(folder.filePath(QStringLiteral("throwing.js")));
    ASSERT_TRUE(throwing.open(QIODevice::WriteOnly));
    throwing.write("function js_beautify(text, options) { throw new Error('no'); }");
    throwing.close();
    ScriptEngine engine;
    JSFormatter throwingJs(engine, throwing.fileName());
    EXPECT_TRUE(throwingJs.isLoaded());
    EXPECT_EQ(throwingJs.format(QStringLiteral("a( )")), QStringLiteral("a( )"));

    SQLFormatter missingSql(engine, QStringLiteral(":/formatters/missing.js"));
    EXPECT_EQ(missingSql.format(QStringLiteral("select 1"), SQLFormatter::Dialect::sqlite), QStringLiteral("select 1"));
    JSFormatter missingJs(engine, QStringLiteral(":/formatters/missing.js"));
    EXPECT_FALSE(missingJs.isLoaded());
    EXPECT_EQ(missingJs.format(QStringLiteral("a( )")), QStringLiteral("a( )"));
}

TEST_F(Formatters, JavaScriptWithSpacesAndTabs)
{
    ASSERT_TRUE(formatters.javaScript().isLoaded());
    const QString input = QStringLiteral("db.users.find({a:1}).limit(2)");
    EXPECT_EQ(formatters.javaScript().format(input), QStringLiteral("db.users.find({\n  a: 1\n}).limit(2)\n"));
    EXPECT_EQ(formatters.javaScript().format(input, 2, true), QStringLiteral("db.users.find({\n\ta: 1\n}).limit(2)\n"));
    EXPECT_TRUE(SQLFormatter::optionsText(SQLFormatter::Dialect::sqlite, 2, true, SQLFormatter::CaseOption::upper,
                                          SQLFormatter::CaseOption::upper, SQLFormatter::CaseOption::upper, 1)
                    .contains(QStringLiteral("\n    useTabs: true,\n")));
}

TEST_F(Formatters, CallsFromSeveralThreadsDoNotMix)
{
    QList<int> numbers;
    for (int i = 0; i < 40; ++i)
        numbers.append(i);
    const QList<bool> right = QtConcurrent::blockingMapped(numbers, [this](int i) {
        if (i % 2) {
            const QString out = formatters.javaScript().format(QStringLiteral("f(%1)").arg(i));
            return out == QStringLiteral("f(%1)\n").arg(i);
        }
        const QString out = formatters.sql().format(QStringLiteral("select %1").arg(i),
                                                          SQLFormatter::Dialect::postgresql);
        return out == QStringLiteral("SELECT\n  %1").arg(i);
    });
    EXPECT_FALSE(right.contains(false));
}

TEST_F(Formatters, ARunawayScriptIsInterrupted)
{
    ScriptEngine engine;
    const ScriptEngine::GlobalId global = engine.createGlobal();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(engine.evaluate(global, QStringLiteral("for (;;) {}"), {}, 200), std::nullopt);
    EXPECT_LT(timer.elapsed(), 3000);
    // The engine keeps serving afterwards.
    EXPECT_EQ(engine.evaluate(global, QStringLiteral("__x + '!'"), {{QStringLiteral("__x"), QStringLiteral("é😀")}}),
              QStringLiteral("é😀!"));
}
