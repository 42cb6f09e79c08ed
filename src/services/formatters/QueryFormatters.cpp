/*
 * Creates the script engine and each formatter on first request, under one mutex, and hands out
 * references that stay valid as long as this object. Whichever formatter is asked for first also
 * starts the engine.
 */
#include "services/formatters/QueryFormatters.h"

#include "services/formatters/JSFormatter.h"
#include "services/formatters/SQLFormatter.h"
#include "services/formatters/ScriptEngine.h"

QueryFormatters::QueryFormatters() = default;

QueryFormatters::~QueryFormatters() = default;

ScriptEngine &QueryFormatters::engine()
{
    // Takes no lock because both callers already hold m_mutex, which is not recursive.
    if (!m_engine)
        m_engine = std::make_unique<ScriptEngine>();
    return *m_engine;
}

SQLFormatter &QueryFormatters::sql()
{
    std::lock_guard lock(m_mutex);
    if (!m_sql)
        m_sql = std::make_unique<SQLFormatter>(engine(), SQLFormatter::resourcePath);
    return *m_sql;
}

JSFormatter &QueryFormatters::javaScript()
{
    std::lock_guard lock(m_mutex);
    if (!m_javaScript)
        m_javaScript = std::make_unique<JSFormatter>(engine(), JSFormatter::resourcePath);
    return *m_javaScript;
}
