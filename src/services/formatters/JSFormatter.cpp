/*
 * Gives js-beautify a global of its own at construction and probes it for the entry point. Each
 * format request then becomes one wrapped call evaluated in that global. Without a successful
 * probe, the engine is not asked and the input comes back as it was.
 */
#include "services/formatters/JSFormatter.h"

#include "services/formatters/FormatterLibrary.h"

JSFormatter::JSFormatter(ScriptEngine &engine, const QString &libraryPath) : m_engine(engine)
{
    const std::optional<QString> library = readFormatterLibrary(libraryPath);
    if (!library)
        return;
    m_jsContext = engine.createGlobal();
    // Runs before the library so that code looking for an object named global finds this one while
    // it loads.
    engine.evaluate(m_jsContext, QStringLiteral("var global = this;"));
    engine.evaluate(m_jsContext, *library);
    // A failed evaluation gives none, which compares unequal to "function", so the flag stays
    // false.
    m_isLoaded = engine.evaluate(m_jsContext, QStringLiteral("typeof js_beautify")) == QStringLiteral("function");
}

QString JSFormatter::optionsText(int indentSize, bool useTabs, int maxPreserveNewlines)
{
    // For tabs the script receives a backslash and a t between quotes, which JavaScript reads as
    // one tab character.
    return QStringLiteral("{\n    indent_size: %1,\n    indent_char: %2,\n    max_preserve_newlines: %3,\n"
                          "    preserve_newlines: true,\n    keep_array_indentation: false,\n"
                          "    break_chained_methods: false,\n    space_before_conditional: true,\n"
                          "    unescape_strings: false,\n    jslint_happy: false,\n    end_with_newline: true,\n"
                          "    wrap_line_length: 0,\n    e4x: false,\n    comma_first: false,\n"
                          "    operator_position: 'before-newline'\n}")
        .arg(indentSize)
        .arg(useTabs ? QStringLiteral("'\\t'") : QStringLiteral("' '"))
        .arg(maxPreserveNewlines);
}

QString JSFormatter::format(const QString &text, int indentSize, bool useTabs, int maxPreserveNewlines) const
{
    if (!m_isLoaded)
        return text;
    const QString script = formatterCallScript(QStringLiteral("js_beautify(__inputCode, ") +
                                               optionsText(indentSize, useTabs, maxPreserveNewlines) +
                                               QStringLiteral(")"));
    // The text travels as a string global instead of being pasted into the script, so its quotes
    // and newlines need no escaping.
    return m_engine.evaluate(m_jsContext, script, {{QStringLiteral("__inputCode"), text}}).value_or(text);
}
