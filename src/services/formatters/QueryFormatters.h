#pragma once

#include <memory>
#include <mutex>

class JSFormatter;
class ScriptEngine;
class SQLFormatter;

// The formatters of query text and the script engine they share, one set per application
// environment. The engine and each library load on first use (they take a moment to start);
// safe to use from any thread.
class QueryFormatters {
public:
    QueryFormatters();
    ~QueryFormatters();
    QueryFormatters(const QueryFormatters &) = delete;
    QueryFormatters &operator=(const QueryFormatters &) = delete;

    SQLFormatter &sql();
    JSFormatter &javaScript();

private:
    ScriptEngine &engine();

    std::mutex m_mutex;
    // Declared first: the formatters' globals live in it.
    std::unique_ptr<ScriptEngine> m_engine;
    std::unique_ptr<SQLFormatter> m_sql;
    std::unique_ptr<JSFormatter> m_javaScript;
};
