#pragma once

#include "model/DatabaseValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <ostream>

// Values of every storage class in columns of every affinity of SQLite, one row each, and the
// engine's own reading of a stored value to compare them by.
namespace sqlite_values {

struct Case {
    const char *column;  // of the table "vals" (tableDefinition)
    const char *literal; // as SQL writes it
    QString shown;       // the cell's text on the grid, in the editor and in a read
    const char *storageClass;
};

// id INTEGER PRIMARY KEY; r REAL; t TEXT; b BLOB; u declared without a type; i INTEGER; n NUMERIC.
inline QString tableDefinition(const QString &name)
{
    return QStringLiteral("CREATE TABLE \"%1\" (id INTEGER PRIMARY KEY, r REAL, t TEXT, b BLOB, u, i INTEGER, n NUMERIC)").arg(name);
}

inline const QList<Case> &cases()
{
    static const QList<Case> list{
        {"r", "9e999", "inf", "real"},
        {"r", "-9e999", "-inf", "real"},
        {"r", "1.5", "1.5", "real"},
        {"r", "3", "3.0", "real"},
        {"r", "1e-05", "1e-05", "real"},
        {"t", "'a' || char(0) || 'b'", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "text"},
        {"t", "char(0)", QString(QChar(0)), "text"},
        {"t", "'it''s'", "it's", "text"},
        {"t", "'42'", "42", "text"},
        // Bytes that are not UTF-8 show U+FFFD each and stay the cell's bytes.
        {"t", "CAST(X'61FF62' AS TEXT)", QStringLiteral("a\ufffdb"), "text"},
        {"u", "CAST(X'FE00C3' AS TEXT)", QStringLiteral("\ufffd") + QChar(0) + QStringLiteral("\ufffd"), "text"},
        {"b", "42", "42", "integer"},
        {"b", "1.25", "1.25", "real"},
        {"b", "1.0", "1.0", "real"},
        {"b", "-0.0", "-0.0", "real"},
        {"b", "1e308", "1e+308", "real"},
        {"b", "'42'", "42", "text"},
        {"b", "X'00ff'", "", "blob"},
        {"u", "42", "42", "integer"},
        {"u", "1.25", "1.25", "real"},
        {"u", "1.0", "1.0", "real"},
        {"u", "-0.0", "-0.0", "real"},
        {"u", "1e308", "1e+308", "real"},
        {"u", "-9e999", "-inf", "real"},
        {"u", "'42'", "42", "text"},
        {"u", "'1.0'", "1.0", "text"},
        {"u", "'x' || char(0)", QStringLiteral("x") + QChar(0), "text"},
        {"u", "NULL", "", "null"},
        {"i", "-9223372036854775808", "-9223372036854775808", "integer"},
        {"i", "9223372036854775807", "9223372036854775807", "integer"},
        {"n", "7", "7", "integer"},
        {"n", "1.5", "1.5", "real"},
    };
    return list;
}

// Each case in its own row, id = its place + 1, the other columns NULL.
inline QStringList insertStatements(const QString &table)
{
    QStringList statements;
    for (qsizetype i = 0; i < cases().size(); ++i)
        statements.append(QStringLiteral("INSERT INTO \"%1\" (id, %2) VALUES (%3, %4)")
                              .arg(table, QLatin1String(cases()[i].column), QString::number(i + 1), QLatin1String(cases()[i].literal)));
    return statements;
}

// A stored value as the engine reads it: its storage class and, by class, its integer, its real
// (the sign of a zero included) or its bytes (a text's UTF-8 whole, NUL characters included).
struct EngineValue {
    QString storageClass;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;

    friend bool operator==(const EngineValue &a, const EngineValue &b)
    {
        return a.storageClass == b.storageClass && a.integer == b.integer && a.bytes == b.bytes
            && (a.real == b.real || (std::isnan(a.real) && std::isnan(b.real))) && std::signbit(a.real) == std::signbit(b.real);
    }
    friend void PrintTo(const EngineValue &value, std::ostream *out)
    {
        *out << value.storageClass.toStdString() << ' ';
        if (value.storageClass == u"integer")
            *out << value.integer;
        else if (value.storageClass == u"real")
            *out << QString::number(value.real, 'g', 17).toStdString() << (std::signbit(value.real) ? " (sign set)" : "");
        else
            *out << value.bytes.toHex().toStdString();
    }
};

// The value of column in the row id of table, read with SQLite's own interface; nothing when there is no such row.
inline std::optional<EngineValue> engineValue(const QString &path, const QString &table, const QString &column, qint64 id)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = %3").arg(column, table).arg(id).toUtf8();
    sqlite3_stmt *statement = nullptr;
    std::optional<EngineValue> value;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        value.emplace();
        switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER:
            value->storageClass = QStringLiteral("integer");
            value->integer = sqlite3_column_int64(statement, 0);
            break;
        case SQLITE_FLOAT:
            value->storageClass = QStringLiteral("real");
            value->real = sqlite3_column_double(statement, 0);
            break;
        case SQLITE_TEXT:
            value->storageClass = QStringLiteral("text");
            value->bytes = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)), sqlite3_column_bytes(statement, 0));
            break;
        case SQLITE_BLOB:
            value->storageClass = QStringLiteral("blob");
            value->bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
            break;
        default: value->storageClass = QStringLiteral("null"); break;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Whether a cell's text reads as the stored value: a text as its bytes read as UTF-8, an integer as
// the engine's own text, a real as the same double (the shown forms are the shortest that read
// back, and inf, -inf).
inline bool shownAs(const EngineValue &stored, const QString &shown)
{
    if (stored.storageClass == u"integer")
        return shown == QString::number(stored.integer);
    if (stored.storageClass == u"real") {
        const double read = std::strtod(shown.toLatin1().constData(), nullptr);
        return read == stored.real && std::signbit(read) == std::signbit(stored.real);
    }
    if (stored.storageClass == u"text")
        return shown == QString::fromUtf8(stored.bytes);
    return false;
}

// The bytes a text cell's value goes back as: those it was read from, else its text's UTF-8.
inline QByteArray textBytes(const DatabaseValue &value)
{
    return value.nonUtf8Bytes().value_or(value.text().toUtf8());
}

} // namespace sqlite_values
