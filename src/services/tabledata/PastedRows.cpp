/*
 * Turns pasted text into rows keyed by column name, trying JSON first and tab-separated lines when
 * that yields no rows. For JSON, the parser drives a collector with events: at row level a value
 * goes to the column its key selected, while objects and arrays inside a row are rebuilt as JSON
 * text and stored as one cell. A handler that returns false stops the parse, and the rows gathered
 * so far are dropped.
 */
#include "services/tabledata/PastedRows.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace PastedRows {

namespace {

using Json = nlohmann::json;

// Collects rows from SAX events, so numbers keep the digits they were written with.
class RowCollector : public nlohmann::json_sax<Json> {
public:
    explicit RowCollector(const QStringList &columns)
    {
        m_columnNames = columns;
        for (int i = 0; i < columns.size(); ++i)
            m_columnIndex.emplace(columns[i].toStdString(), i);
    }

    // Moves the rows out, so it is meant for one call after a successful parse.
    QList<Row> takeRows() { return std::move(m_rows); }

    bool null() override
    {
        if (inNested())
            return nestedToken("null");
        return rowValue(std::nullopt);
    }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return scalar(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::to_string(value)); }
    // Uses the source text instead of the double, so 1.50 stays 1.50. Integers too large for 64
    // bits also arrive here and keep their digits.
    bool number_float(number_float_t, const string_t &text) override { return scalar(text); }
    bool string(string_t &value) override
    {
        if (inNested())
            return nestedToken(Json(value).dump());
        return rowValue(value);
    }
    bool binary(binary_t &) override { return false; }

    // A lone top-level object is a single row, and each object directly inside a top-level array
    // is one too. Any deeper object is part of a cell; m_depth doesn't count it.
    bool start_object(std::size_t) override
    {
        if (m_depth == 0) {
            m_topIsArray = false;
            return openRow();
        }
        if (m_topIsArray && m_depth == 1)
            return openRow();
        return openNested('{');
    }
    bool key(string_t &key) override
    {
        if (inNested()) {
            std::string &text = m_nested;
            // The comma between members is written before the key, and m_afterKey then stops
            // separate() from adding another before the value.
            if (m_needsComma.back())
                text += ',';
            text += Json(key).dump();
            text += ':';
            m_needsComma.back() = true;
            m_afterKey = true;
            return true;
        }
        const auto found = m_columnIndex.find(key);
        // Keys that match no column get -1, so their values are parsed but not stored. For a
        // repeated key the last value wins.
        m_currentColumn = found == m_columnIndex.end() ? -1 : found->second;
        return true;
    }
    bool end_object() override
    {
        if (inNested())
            return closeNested('}');
        --m_depth;
        Row row;
        // A JSON null and an absent key look the same here: neither adds an entry to the row.
        for (int i = 0; i < m_columnNames.size(); ++i)
            if (m_values[size_t(i)])
                row.insert(m_columnNames[i], m_values[size_t(i)]);
        m_rows.append(std::move(row));
        m_inRow = false;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0) {
            m_topIsArray = true;
            m_depth = 1;
            return true;
        }
        if (!m_inRow)
            return false; // an array element that is not an object
        return openNested('[');
    }
    bool end_array() override
    {
        if (inNested())
            return closeNested(']');
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    // m_needsComma holds one flag for each open bracket inside a cell, so it is empty exactly at
    // row level.
    bool inNested() const { return !m_needsComma.empty(); }

    bool openRow()
    {
        ++m_depth;
        m_inRow = true;
        m_currentColumn = -1;
        // Clears the previous row's values, which would otherwise show up under keys this row
        // lacks.
        m_values.assign(size_t(m_columnNames.size()), std::nullopt);
        return true;
    }

    bool scalar(const std::string &text)
    {
        if (inNested())
            return nestedToken(text);
        return rowValue(text);
    }

    // A member value of a row object; anything else at that level is not a row.
    bool rowValue(const std::optional<std::string> &text)
    {
        // Refuses a bare top-level value or a scalar array element, so pasting just 42 is left to
        // the tab-separated reader.
        if (!m_inRow)
            return false;
        if (m_currentColumn >= 0)
            m_values[size_t(m_currentColumn)] = text ? CellText(QString::fromStdString(*text)) : std::nullopt;
        return true;
    }

    // Writes the comma due before a value. In [1,2] the flag is false at 1 and true at 2, so only
    // 2 gets one.
    void separate()
    {
        if (m_afterKey)
            m_afterKey = false;
        else if (m_needsComma.back())
            m_nested += ',';
        m_needsComma.back() = true;
    }

    bool nestedToken(const std::string &token)
    {
        separate();
        m_nested += token;
        return true;
    }

    bool openNested(char bracket)
    {
        if (!m_inRow)
            return false;
        if (inNested())
            separate();
        else
            m_nested.clear();
        m_nested += bracket;
        m_needsComma.push_back(false);
        return true;
    }

    bool closeNested(char bracket)
    {
        m_nested += bracket;
        m_needsComma.pop_back();
        // Closing the outermost bracket completes the cell. m_currentColumn still names its
        // column, because nested keys leave it alone.
        if (!inNested())
            return rowValue(m_nested);
        return true;
    }

    QStringList m_columnNames;
    std::unordered_map<std::string, int> m_columnIndex;
    QList<Row> m_rows;
    std::vector<CellText> m_values;
    int m_depth = 0;
    bool m_topIsArray = false;
    bool m_inRow = false;
    int m_currentColumn = -1;
    std::string m_nested;
    std::vector<bool> m_needsComma;
    bool m_afterKey = false;
};

// A CR LF pair counts as two breaks; the empty line between them is skipped by parseTabSeparated.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

std::optional<QList<Row>> parseJSON(const QString &text, const QStringList &columns)
{
    RowCollector collector(columns);
    const std::string utf8 = text.toStdString();
    if (!Json::sax_parse(utf8, &collector))
        return std::nullopt;
    return collector.takeRows();
}

QList<Row> parseTabSeparated(const QString &text, const QStringList &columns)
{
    QList<Row> rows;
    const qsizetype length = text.size();
    qsizetype lineStart = 0;
    while (lineStart < length) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < length && !isLineBreak(text[lineEnd]))
            ++lineEnd;
        if (lineEnd > lineStart) {
            Row row;
            qsizetype fieldStart = lineStart;
            // Surplus fields are ignored and a short line leaves its last columns out. With <= a
            // field after a trailing tab is still visited, as an empty one.
            for (int column = 0; column < columns.size() && fieldStart <= lineEnd; ++column) {
                qsizetype fieldEnd = fieldStart;
                while (fieldEnd < lineEnd && text[fieldEnd] != QLatin1Char('\t'))
                    ++fieldEnd;
                const QStringView field = QStringView(text).mid(fieldStart, fieldEnd - fieldStart);
                if (!field.isEmpty() && field.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
                    row.insert(columns[column], field.toString());
                fieldStart = fieldEnd + 1;
            }
            rows.append(std::move(row));
        }
        lineStart = lineEnd + 1;
    }
    return rows;
}

QList<Row> parse(const QString &text, const QStringList &columns)
{
    // Valid JSON without rows, such as an empty array, also goes on to the tab-separated reader.
    if (std::optional<QList<Row>> rows = parseJSON(text, columns); rows && !rows->isEmpty())
        return std::move(*rows);
    return parseTabSeparated(text, columns);
}

} // namespace PastedRows
