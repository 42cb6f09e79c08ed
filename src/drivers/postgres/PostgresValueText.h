#pragma once

#include <QString>
#include <QVarLengthArray>

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

// The system's local time offsets, remembered per hour for the time of one read: localtime_r
// takes a process-wide lock, and rows are decoded on several threads.
class PgLocalOffsets {
public:
    int at(qint64 secondsSinceUnixEpoch);

private:
    struct Hour {
        qint64 hour = std::numeric_limits<qint64>::min();
        int offset = 0;
    };
    std::array<Hour, 64> m_hours{};
};

namespace postgres {

// UTF-8 text made while decoding, on the stack while it is short.
using PgValueText = QVarLengthArray<char, 64>;

// Appends the text of one binary value of the type typeOid: the one reading of each type, for a
// cell, an array element and a range bound alike. Mostly the server's own text ({1,NULL,3},
// {"a b"}, [0:1]={1,2}, {{1,2},{3,4}}, 1.5e+100, 0044-03-15 BC); timestamps with time zone,
// numerics, times and money keep the cell forms of this driver. A type not known here is read as
// an array when its bytes are exactly one, as its text when they are readable text (an enum's
// label), else as \x and hex.
// False when the bytes are no value of a known type; out may then hold part of the text.
// offsets: none asks the system for each timestamptz.
// Each family of types has its reader beside this one: PostgresNumberText, PostgresDateTimeText,
// PostgresRangeText, PostgresArrayText, PostgresRecordText, PostgresGeometryText and
// PostgresNetworkText.
bool appendValueText(PgValueText &out, quint32 typeOid, const char *data, int length, PgLocalOffsets *offsets);

inline void appendLatin1(PgValueText &out, std::string_view text)
{
    out.append(text.data(), qsizetype(text.size()));
}

inline void appendUtf8(PgValueText &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), bytes.size());
}

template <typename Integer>
void appendInteger(PgValueText &out, Integer value)
{
    char buffer[24];
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

} // namespace postgres
