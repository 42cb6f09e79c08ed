// The server's text of PostgreSQL values, read into the binary form that the binary reader then
// writes as the cell: the first input byte picks a type, the rest is the text as a server could
// send it. No read leaves the text, and a binary form made from it stays within its own bytes for
// the binary reader.
#include "FuzzSupport.h"

#include "drivers/postgres/PostgresTextFormatValues.h"
#include "drivers/postgres/PostgresValueText.h"

#include <string_view>

namespace {

// Numbers, money, dates and times, bytea, uuid, json, ranges, multiranges and arrays of them.
constexpr quint32 types[] = {700, 701, 1700, 790, 1082, 1114, 1184, 1083, 1266, 2950, 17, 3802, 114, 25,
                             3904, 3906, 3908, 3910, 3912, 4451, 4532, 4534, 1007, 1009, 1231, 1182, 1115, 1185,
                             1183, 1270, 1001, 1021, 1022, 3905, 3907, 6150};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const quint32 type = types[data[0] % std::size(types)];
    // A copy the size of the text alone, so that a read past it is a read past the allocation.
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QByteArray binary;
    if (!postgres::binaryFormOfText(type, std::string_view(text.constData(), size_t(text.size())), binary) || type == 17)
        return 0;
    const QByteArray exact(binary.constData(), binary.size());
    postgres::PgValueText shown;
    PgLocalOffsets offsets;
    postgres::appendValueText(shown, type, exact.constData(), int(exact.size()), &offsets);
    return 0;
}
