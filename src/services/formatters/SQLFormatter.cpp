/*
 * Evaluates the sql-formatter library in its own global at construction, then turns each format
 * request into a script that calls it with an options literal. The SQL itself is passed beside the
 * script as a string global.
 */
#include "services/formatters/SQLFormatter.h"

#include "services/formatters/FormatterLibrary.h"

SQLFormatter::SQLFormatter(ScriptEngine &engine, const QString &libraryPath) : m_engine(engine)
{
    // The global exists even when the library file is missing. The format call then throws a
    // ReferenceError, the wrapper turns it into null, and the caller gets its text back.
    m_jsContext = engine.createGlobal();
    if (const std::optional<QString> library = readFormatterLibrary(libraryPath))
        engine.evaluate(m_jsContext, *library);
}

QString SQLFormatter::optionsText(Dialect dialect, int tabWidth, bool useTabs, CaseOption keywordCase,
                                  CaseOption dataTypeCase, CaseOption functionCase, int linesBetweenQueries)
{
    // Adds quotes without escaping, which is enough for the plain words in the enum tables but not
    // for arbitrary text.
    const auto quoted = [](const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
    return QStringLiteral("{\n    language: %1,\n    tabWidth: %2,\n    useTabs: %3,\n    keywordCase: %4,\n"
                          "    dataTypeCase: %5,\n    functionCase: %6,\n    linesBetweenQueries: %7\n}")
        .arg(quoted(rawValue(dialect)))
        .arg(tabWidth)
        .arg(useTabs ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(quoted(rawValue(keywordCase)), quoted(rawValue(dataTypeCase)), quoted(rawValue(functionCase)))
        .arg(linesBetweenQueries);
}

QString SQLFormatter::format(const QString &text, Dialect dialect, int tabWidth, bool useTabs, CaseOption keywordCase,
                             CaseOption dataTypeCase, CaseOption functionCase, int linesBetweenQueries) const
{
    const QString script = formatterCallScript(
        QStringLiteral("sqlFormatter.format(__inputSQL, ") +
        optionsText(dialect, tabWidth, useTabs, keywordCase, dataTypeCase, functionCase, linesBetweenQueries) +
        QStringLiteral(")"));
    return m_engine.evaluate(m_jsContext, script, {{QStringLiteral("__inputSQL"), text}}).value_or(text);
}
