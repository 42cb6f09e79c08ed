#pragma once

#include "services/formatters/ScriptEngine.h"

#include <QString>

// Pretty-prints JavaScript-style query text with js-beautify; any failure gives the text back
// unchanged. Safe to call from any thread.
class JSFormatter {
public:
    static inline const QString resourcePath = QStringLiteral(":/formatters/beautify.js");

    // The library read from that file into a global of the engine, which outlives the formatter.
    JSFormatter(ScriptEngine &engine, const QString &libraryPath);

    bool isLoaded() const { return m_isLoaded; }
    QString format(const QString &text, int indentSize = 2, bool useTabs = false, int maxPreserveNewlines = 2) const;

    static QString optionsText(int indentSize, bool useTabs, int maxPreserveNewlines);

private:
    ScriptEngine &m_engine;
    ScriptEngine::GlobalId m_jsContext = -1;
    bool m_isLoaded = false;
};
