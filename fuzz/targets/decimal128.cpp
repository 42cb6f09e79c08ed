// Decimal128 text: parse, print and parse again give the same bits, and both directions agree
// with libbson. Sixteen-byte inputs are also read as the bits of a value.
#include "FuzzSupport.h"

#include "drivers/mongodb/BSONDecimal128.h"

#include <QRegularExpression>

#include <cstring>

namespace {

QString bitsText(const UInt128 &bits)
{
    return QStringLiteral("%1 %2").arg(bits.high, 16, 16, QLatin1Char('0')).arg(bits.low, 16, 16, QLatin1Char('0'));
}

// libbson prints a coefficient between 10^34 and 2^113 (not canonical) as digits; it reads as zero.
bool hasCanonicalCoefficient(const UInt128 &bits)
{
    using u128 = unsigned __int128;
    if ((bits.high >> 61 & 3) == 3)
        return true; // infinity, NaN or the large form, which reads as zero everywhere
    const u128 coefficient = u128(bits.high & ((quint64(1) << 49) - 1)) << 64 | bits.low;
    return coefficient < u128(100000000000000000ULL) * u128(100000000000000000ULL);
}

void checkPrinted(const UInt128 &bits)
{
    const QString printed = BSONDecimal128(bits).description();
    if (hasCanonicalCoefficient(bits)) {
        bson_decimal128_t value{bits.low, bits.high};
        char libraryText[BSON_DECIMAL128_STRING];
        bson_decimal128_to_string(&value, libraryText);
        FUZZ_CHECK(printed == QLatin1String(libraryText), bitsText(bits) + QStringLiteral(": ") + printed
                                                                + QStringLiteral(" / ") + QLatin1String(libraryText));
    }
    const UInt128 reparsed = BSONDecimal128::parse(printed);
    FUZZ_CHECK(BSONDecimal128(reparsed).description() == printed, printed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 16) {
        UInt128 bits;
        std::memcpy(&bits.high, data, 8);
        std::memcpy(&bits.low, data + 8, 8);
        checkPrinted(bits);
    }
    const QString text = fuzzText(data, size);
    UInt128 parsed;
    try {
        parsed = BSONDecimal128::parse(text);
    } catch (const BSONError::InvalidArgumentError &) {
        return 0;
    }
    checkPrinted(parsed);
    const QString printed = BSONDecimal128(parsed).description();
    if (printed != QLatin1String("NaN"))
        FUZZ_CHECK(BSONDecimal128::parse(printed) == parsed, text + QStringLiteral(" -> ") + printed);
    const QByteArray utf8 = text.toUtf8();
    bson_decimal128_t library;
    // libbson reads the exponent into a machine integer, which a long one overflows.
    static const QRegularExpression longExponent(QStringLiteral("[eE][+-]?\\d{10,}$"));
    if (!utf8.contains('\0') && !longExponent.match(text).hasMatch() && printed != QLatin1String("NaN")
        && bson_decimal128_from_string(utf8.constData(), &library))
        FUZZ_CHECK(library.high == parsed.high && library.low == parsed.low,
                   text + QStringLiteral(": ") + bitsText(parsed) + QStringLiteral(" / ")
                       + bitsText(UInt128{library.high, library.low}));
    return 0;
}
