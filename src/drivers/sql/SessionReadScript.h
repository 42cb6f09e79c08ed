#pragma once

#include "model/ScriptStatements.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// A script's statements read one at a time as the session reads its quotes: where a statement
// changed how the session reads them (a setting of its own), the rest of the text is read again
// under the new reading, as the server will read it. Statement holds its text and where its piece
// ends (text, end); Reading is how an engine's session may read quotes.
template <typename Statement, typename Reading>
class SessionReadScript : public ScriptStatements {
public:
    // The statements of the text past the statement after (from the start where none) under the
    // reading, their ends counted in the whole text.
    using Reader = std::function<QList<Statement>(const Statement *after, const Reading &reading)>;
    // The readings the session may use now, as the server reported its settings: one where it said,
    // several where it left some unsaid; never none.
    using SessionReadings = std::function<QList<Reading>()>;

    SessionReadScript(Reader read, SessionReadings sessionReadings)
        : m_read(std::move(read)), m_sessionReadings(std::move(sessionReadings))
    {
        const QList<Reading> readings = m_sessionReadings();
        m_reading = readings.first();
        m_beforeRunning = m_read(nullptr, m_reading);
        m_pending = m_beforeRunning;
        for (qsizetype i = 1; i < readings.size() && m_readable; ++i)
            m_readable = m_read(nullptr, readings.at(i)) == m_beforeRunning;
    }

    // Whether the text reads as the session reads it: false where the session's settings are not all
    // known and the text reads differently under those it may use, so that it cannot run safely.
    bool readable() const { return m_readable; }
    std::optional<QString> next() override
    {
        // A setting not reported keeps the reading the text was read under, while the session may use it.
        const QList<Reading> readings = m_sessionReadings();
        const Reading reading = readings.contains(m_reading) ? m_reading : readings.first();
        if (!(reading == m_reading)) {
            m_reading = reading;
            m_pending = m_read(m_taken > 0 ? &m_current : nullptr, m_reading);
            m_at = 0;
        }
        if (m_at >= m_pending.size())
            return std::nullopt;
        m_current = m_pending.at(m_at++);
        ++m_taken;
        return m_current.text;
    }
    qsizetype count() const override { return m_taken + m_pending.size() - m_at; }
    // The statements as the text reads before any of them ran.
    const QList<Statement> &readBeforeRunning() const { return m_beforeRunning; }
    // Their texts alone.
    QStringList textsBeforeRunning() const
    {
        QStringList texts;
        for (const Statement &statement : m_beforeRunning)
            texts.append(statement.text);
        return texts;
    }
    // The statement next gave last.
    const Statement &current() const { return m_current; }

private:
    Reader m_read;
    SessionReadings m_sessionReadings;
    Reading m_reading{};
    bool m_readable = true;
    QList<Statement> m_beforeRunning;
    QList<Statement> m_pending; // the rest as read under m_reading
    qsizetype m_at = 0;         // the next of m_pending
    qsizetype m_taken = 0;
    Statement m_current;
};
